// What a player reads: the window's texts against their background under a
// dark desktop theme, and the help tab in a window far smaller than its design
// (a 200% scale, a small screen).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <map>

#include "app_test_support.h"

namespace quillark {
namespace {

using testing_support::ArtifactPath;
using testing_support::SharedActions;

double Luminance(const QColor& colour) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in `rect` of `image`: its most common
// colour is the background, the pixel farthest from it the text's core.
double TextContrast(const QImage& image, const QRect& rect) {
    std::map<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            background = colour;
            most = count;
        }
    }
    double best = 1;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, Contrast(QColor(colour), QColor(background)));
    }
    return best;
}

QPalette DarkTheme() {
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, QColor(238, 238, 238));
    }
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

class WindowColoursTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(DarkTheme());
        window_ = std::make_unique<MainWindow>(SharedActions(), board_, launcher_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        QApplication::setPalette(saved_);
    }
    // Where `widget` is in the window, within it.
    QRect InWindow(const QWidget* widget) const {
        return QRect(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size())
            .intersected(window_->rect());
    }
    QLabel* Label(const char* name) const { return window_->findChild<QLabel*>(name); }

    QPalette saved_;
    testing_support::RecordingLauncher launcher_;
    RegionBoard board_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowColoursTest, EveryTextStaysReadableUnderADarkTheme) {
    board_.Reset({{"祖安", "", "c.example", "浙江"}});
    window_->ListModel()->Refresh();
    QCoreApplication::processEvents();
    QImage servers = window_->grab().toImage();
    EXPECT_TRUE(servers.save(ArtifactPath("dark-theme.png")));
    QTabBar* tabs = window_->Tabs();
    const std::map<std::string, QRect> server_texts = {
        {"tab title",
         QRect(tabs->mapTo(window_.get(), tabs->tabRect(0).topLeft()), tabs->tabRect(0).size())
             .adjusted(20, 3, -3, -3)},
        {"interval label", InWindow(Label("intervalLabel"))},
        {"filter count", InWindow(window_->FilterCount())},
        {"list row",
         window_->ListView()
             ->visualRect(window_->ListView()->model()->index(0, 0))
             .translated(window_->ListView()->viewport()->mapTo(window_.get(), QPoint(0, 0)))}};
    for (const auto& [name, rect] : server_texts) {
        ASSERT_FALSE(rect.isEmpty()) << name;
        EXPECT_GE(TextContrast(servers, rect), 4.5) << name;
    }

    window_->Tabs()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    const QImage help = window_->grab().toImage();
    EXPECT_TRUE(help.save(ArtifactPath("dark-theme-help.png")));
    for (const char* name : {"donationHint", "updateLink", "rightsNotice"}) {
        EXPECT_GE(TextContrast(help, InWindow(Label(name))), 4.5) << name;
    }
    EXPECT_GE(TextContrast(help, InWindow(window_->HelpLabel())), 4.5) << "help text";
}

// 1280 x 800 at 200% leaves about 640 x 400 for the window, its frame
// included: every part of the help tab can be scrolled into view and is
// drawn there; at the design's size nothing needs scrolling.
TEST_F(WindowColoursTest, TheHelpTabReachesEveryPartInASmallWindow) {
    QApplication::setPalette(saved_);
    window_->Tabs()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    QScrollArea* scroller = window_->HelpScroller();
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());

    window_->setFixedSize(636, 370);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    for (const char* name : {"donationCode", "donationLink", "updateLink", "rightsNotice"}) {
        QLabel* part = Label(name);
        scroller->ensureWidgetVisible(part, 0, 0);
        QCoreApplication::processEvents();
        const QRect where = QRect(part->mapTo(window_.get(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(window_->rect().contains(where)) << name;
        // Drawn there: more than the background alone.
        const QImage shown = window_->grab(where).toImage();
        EXPECT_GE(TextContrast(shown, shown.rect()), 3.0) << name;
    }
    EXPECT_TRUE(window_->grab().save(ArtifactPath("help-small-window.png")));
}

}  // namespace
}  // namespace quillark
