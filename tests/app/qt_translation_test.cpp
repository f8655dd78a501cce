#include "app/qt_translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

namespace quillark {
namespace {

// Qt's own dialogs speak Chinese once the translation is installed: the
// save dialog's labels and buttons as Qt builds them.
TEST(QtTranslation, QtsOwnDialogsSpeakChinese) {
    QtTranslation translation;
    ASSERT_TRUE(translation.Install()) << "qt6-translations-l10n is not installed";
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    QFileDialog dialog(nullptr, "CSV");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        texts << button->text();
    }
    const QString all = texts.join('|');
    EXPECT_FALSE(all.contains("Look in")) << all.toStdString();
    EXPECT_FALSE(all.contains("Cancel")) << all.toStdString();
    EXPECT_TRUE(all.contains(QString::fromUtf8("取消"))) << all.toStdString();
}

}  // namespace
}  // namespace quillark
