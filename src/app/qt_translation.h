#pragma once

#include <QTranslator>

namespace quillark {

// Qt's own texts (the file dialogs' buttons and labels, the standard
// context menus) in Chinese, as the rest of the window speaks: the
// translations Qt installs beside itself.
class QtTranslation {
  public:
    // Loads and installs them on the application; false when they are not
    // installed (the dialogs then speak English).
    bool Install();

  private:
    QTranslator translator_;
};

}  // namespace quillark
