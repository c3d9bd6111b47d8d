/*
 * Checks how a word on the command line chooses a dealer and how the splash window then shows that
 * dealer's logo and caption in place of the plain ones. The same kind of argument list, program
 * path first, feeds both the tag search and the form. The tests never show the forms: they read
 * the widgets' state or render the window to an image.
 */
#include "ui/QtTestApplication.h"

#include "Startup.h"
#include "StartupVarne.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(SplashTest, DealerTagsInTheirOrder) {
    struct Case {
        QStringList arguments;
        DealerTag tag;
    };
    // Case and one leading dash or slash do not matter, but the word must match whole. With
    // several tags a fixed order decides, not the position: zembra wins although it comes last,
    // after ostrak and pelvino.
    const Case cases[] = {
        {{"/opt/ordanix/ordanix"}, DealerTag::None},
        {{"/opt/ordanix/ordanix", "-zembra"}, DealerTag::Zembra},
        {{"ordanix", "/X", "Pelvino"}, DealerTag::Pelvino},
        {{"ordanix", "LEVEL", "/ostrak"}, DealerTag::Ostrak},
        {{"ordanix", "-Level"}, DealerTag::Level},
        {{"ordanix", "ostrak", "pelvino", "-zembra"}, DealerTag::Zembra},
        // The program's path and words that only hold a tag choose nothing.
        {{"/home/LEVEL/ordanix"}, DealerTag::None},
        {{"ordanix", "/R", "/data/levelling.txt"}, DealerTag::None},
        {{"ordanix", "-ZEMBRAS"}, DealerTag::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDealerTag(c.arguments), c.tag) << c.arguments.join(' ').toStdString();
}

TEST(SplashTest, TheFormShowsTheChosenLogo) {
    TStartupForm plain({"ordanix"});
    EXPECT_EQ(plain.Caption(), "Ordanix V4");
    // isHidden is asked because isVisible stays false for each child of a window that is not
    // shown.
    EXPECT_FALSE(plain.OrdanixImage->isHidden());
    EXPECT_FALSE(plain.Label1->isHidden());
    ASSERT_FALSE(plain.OrdanixImage->pixmap().isNull()) << "the logo file is read";
    EXPECT_LE(plain.OrdanixImage->pixmap().width(), 673);
    for (QLabel* other : {plain.ZembraImage, plain.PelvinoImage, plain.OstrakImage, plain.PlanovekImage,
                          plain.SkelmoraImage})
        EXPECT_TRUE(other->isHidden());

    TStartupForm dealer({"ordanix", "-zembra"});
    EXPECT_EQ(dealer.Caption(), "Sorimek V4");
    EXPECT_FALSE(dealer.ZembraImage->isHidden());
    EXPECT_FALSE(dealer.ZembraImage->pixmap().isNull());
    EXPECT_TRUE(dealer.OrdanixImage->isHidden());
    EXPECT_TRUE(dealer.Label1->isHidden());
}

TEST(SplashTest, ThePrintLogosAreHeld) {
    TStartupVarneForm logos;
    EXPECT_TRUE(logos.SkelmoraImage->isHidden());
    EXPECT_FALSE(logos.BrevolanImage->pixmap().isNull());
    EXPECT_FALSE(logos.OrdanixImage->pixmap().isNull());
}

} // namespace

namespace {

TEST(SplashTest, TheSplashIsDrawn) {
    TStartupForm splash({"ordanix"});
    // grab renders the window without putting it on the screen. The saved pictures are for
    // viewing; the checks read only the image in memory.
    const QImage shot = splash.grab().toImage();
    shot.save("splash.png");
    EXPECT_EQ(shot.size(), QSize(678, 224));
    EXPECT_EQ(shot.pixelColor(670, 5), QColor(Qt::white));
    TStartupForm dealer({"ordanix", "ostrak"});
    dealer.grab().save("splash-ostrak.png");
}

} // namespace
