/*
 * Loads Qt's qtbase translations for Chinese (China) from the folder Qt reports for translations,
 * and installs the translator on the application.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace quillark {

bool QtTranslation::Install() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator_.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", folder)) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator_);
}

}  // namespace quillark
