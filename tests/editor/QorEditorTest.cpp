/*
 * Tests that the processor's editor is the page editor, that it opens at its default size with a
 * 33 ms timer, and that resizing keeps it within limits with the web view covering it.
 */
#include "QorEditor.h"
#include "PageBridgeFixture.h"

using namespace qor;

using EditorWindow = PageBridgeFixture;

TEST_F(EditorWindow, OpensAt1360By880WithinItsLimitsAndTheViewCoversIt)
{
    QorEditor editor(*processor);
    EXPECT_EQ(editor.getWidth(), 1360);
    EXPECT_EQ(editor.getHeight(), 880);
    EXPECT_TRUE(editor.isResizable());
    EXPECT_TRUE(editor.isTimerRunning());
    EXPECT_EQ(editor.getTimerInterval(), 33);

    auto* view = dynamic_cast<QorWebView*>(editor.getChildComponent(0));
    ASSERT_NE(view, nullptr);

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // The cases show the limits: smallest 980 by 640, largest 2800 by 1900, while a tall 1000 by
    // 1800 is kept as asked, so width and height are limited separately.
    for (const auto& c : {Case{1360, 880, 1360, 880}, Case{500, 300, 980, 640}, Case{4000, 3000, 2800, 1900},
                          Case{1000, 1800, 1000, 1800}})
    {
        editor.setBoundsConstrained({0, 0, c.width, c.height});
        EXPECT_EQ(editor.getWidth(), c.expectedWidth);
        EXPECT_EQ(editor.getHeight(), c.expectedHeight);
        // The view follows every resize.
        EXPECT_EQ(view->getBounds(), editor.getLocalBounds());
    }
}

// Programs that link the page editor get it from the processor, never JUCE's
// generic editor.
TEST_F(EditorWindow, TheProcessorMakesThePageEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    EXPECT_NE(dynamic_cast<QorEditor*>(editor.get()), nullptr);
}
