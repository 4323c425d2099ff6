/*
 * Checks how StringLayout turns queued text into glyphs over time and manages what it keeps:
 * passes limited by a time budget or by wait tags, stop points that hide text past the current
 * index, pops from the queue and from the glyphs, restarts through SetText, Clear and Rebuild,
 * device loss, the glyph cache and its texture pages, saving, cloning and sharing glyphs between
 * layouts. PushBack adds to stBackQueue, Update runs a pass, and what is placed shows in stText.
 * DrivenClock's now and step are set by the tests, so deadlines and idle ages are exact to the
 * millisecond.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zan/TextLayoutKit.h"
#include "zan/core/io/MemoryFileIO.h"

namespace {

using Zan::StringLayout;
using Zan::Testing::DrivenClock;
using Zan::Testing::TextLayoutFixture;

TEST(StringLayoutTypewriterTest, OnePassPlacesEverythingWithoutATimeBudget)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place(std::string(100, 'x')), S_OK);
    EXPECT_EQ(kit.layout->Glyphs().size(), 100u);
    EXPECT_TRUE(kit.layout->stBackQueue.empty());
    // plotCharPerFrame keeps -1 here, and with no time budget one pass places all 100 letters.
    EXPECT_EQ(kit.layout->plotCharPerFrame, -1);
}

TEST(StringLayoutTypewriterTest, ATimeBudgetSpreadsTextOverPassesAtLeastOneCharacterEach)
{
    TextLayoutFixture kit;
    // A 1 ms slice with 1 ms per clock read uses up each pass's budget almost at once.
    kit.layout->plotSliceTime = 1;
    DrivenClock::step = 1;  // every clock read takes a millisecond: a slow rasteriser
    kit.layout->PushBack(std::string(100, 'x').c_str());
    int passes = 0;
    std::size_t before = 0;
    // The pass cap ends the loop if a pass ever places nothing.
    while (!kit.layout->stBackQueue.empty() && passes < 1000) {
        ASSERT_EQ(kit.layout->Update(), S_OK);
        // Every pass adds at least one glyph, even with its budget spent.
        EXPECT_GT(kit.layout->Glyphs().size(), before);
        before = kit.layout->Glyphs().size();
        ++passes;
    }
    EXPECT_EQ(kit.layout->Glyphs().size(), 100u);
    EXPECT_GT(passes, 1);
}

TEST(StringLayoutTypewriterTest, AWaitStopsThePassAndLaterPassesUntilItsDeadline)
{
    TextLayoutFixture kit;
    // The wait ends the first pass after AB; CD stays queued.
    ASSERT_EQ(kit.Place("AB\\w[500]CD"), S_OK);
    EXPECT_EQ(kit.layout->Glyphs().size(), 2u);
    kit.owner->dst_x = 40;
    DrivenClock::now += 499;
    // 499 ms on the 500 ms wait has not passed, so this pass places nothing and does not move the
    // glyphs to the owner's position.
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.Left(0), 0.0f);  // not even positioned
    DrivenClock::now += 2;
    // At 501 ms the wait is over: CD is placed and the glyphs move to the owner's x of 40.
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_EQ(kit.layout->Glyphs().size(), 4u);
    EXPECT_EQ(kit.Left(0), 40.0f);
}

TEST(StringLayoutTypewriterTest, StopPointsRevealTextStepByStep)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("abc\\.defg\\.hij"), S_OK);
    // Ten glyphs; the first stop comes after 3 of them, the second after 7.
    ASSERT_EQ(kit.layout->StopPoints(), (std::vector<int>{3, 7}));
    auto hidden = [&] {
        std::vector<int> out;
        for (std::size_t i = 0; i < kit.layout->Glyphs().size(); ++i)
            if (kit.Diffuse(i) >> 24 == 0)
                out.push_back(static_cast<int>(i));
        return out;
    };
    EXPECT_EQ(kit.layout->SetStopPoint(0), 0);
    kit.layout->Update();
    // Index 0 hides every glyph from the first stop on, 3 to 9.
    EXPECT_EQ(hidden(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(kit.layout->NextStopPoint(), 1);
    kit.layout->Update();
    // Index 1 hides only those after the second stop, 7 to 9.
    EXPECT_EQ(hidden(), (std::vector<int>{7, 8, 9}));
    EXPECT_FALSE(kit.layout->IsStopEnd());
    EXPECT_EQ(kit.layout->NextStopPoint(), 2);
    kit.layout->Update();
    EXPECT_TRUE(hidden().empty());
    // Index 2, one past the last stop, hides nothing and counts as the end.
    EXPECT_TRUE(kit.layout->IsStopEnd());
    // Past the end, NextStopPoint gives 0 but the index stays at 2.
    EXPECT_EQ(kit.layout->NextStopPoint(), 0);
    EXPECT_EQ(kit.layout->StopIndex(), 2);
}

TEST(StringLayoutTypewriterTest, StopIndexLimits)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("a\\.b\\.c"), S_OK);
    EXPECT_EQ(kit.layout->SetStopPoint(0), 0);
    // PrevStopPoint at index 0 stays at 0.
    EXPECT_EQ(kit.layout->PrevStopPoint(), 0);
    // A negative index gives -1, and a large one is clamped to 2, the number of stops.
    EXPECT_EQ(kit.layout->SetStopPoint(-5), -1);
    EXPECT_EQ(kit.layout->SetStopPoint(99), 2);
}

TEST(StringLayoutTypewriterTest, PopsTakeFromTheQueueAndTheGlyphs)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("12345"), S_OK);
    kit.layout->PushBack("ab");
    // PopBack takes from the end of the queue first, both queued letters, then one placed glyph,
    // leaving four.
    EXPECT_TRUE(kit.layout->PopBack(3));
    EXPECT_EQ(kit.layout->stBackQueue, "");
    EXPECT_EQ(kit.layout->Glyphs().size(), 4u);
    EXPECT_FALSE(kit.layout->PopBack(-1));

    TextLayoutFixture front;
    ASSERT_EQ(front.Place("12345"), S_OK);
    front.layout->PushBack("abc");
    // PopFront takes placed glyphs first, all five, then the first two queued letters, leaving
    // "c".
    EXPECT_TRUE(front.layout->PopFront(7));
    EXPECT_TRUE(front.layout->Glyphs().empty());
    EXPECT_EQ(front.layout->stBackQueue, "c");
    // Asking for more than is left just empties the queue.
    EXPECT_TRUE(front.layout->PopFront(50));
    EXPECT_EQ(front.layout->stBackQueue, "");
    EXPECT_FALSE(front.layout->PopFront(-2));
}

// The trail byte equal to a backslash's stays with its lead byte, so one pop takes both bytes.
TEST(StringLayoutTypewriterTest, PopBackTakesWholeTwoByteCharacters)
{
    TextLayoutFixture kit;
    kit.layout->PushBack("a\x95\x5C");
    EXPECT_TRUE(kit.layout->PopBack(1));
    EXPECT_EQ(kit.layout->stBackQueue, "a");
}

TEST(StringLayoutTypewriterTest, SetTextRestartsOnlyForANewText)
{
    TextLayoutFixture kit;
    // SetText returns true when it restarts the layout with the text.
    EXPECT_TRUE(kit.layout->SetText("abc"));
    EXPECT_TRUE(kit.layout->SetText("abc"));  // nothing placed yet: restarts again
    ASSERT_EQ(kit.layout->Update(), S_OK);
    // Now the placed text equals the new one, so SetText does nothing, returns false and the three
    // glyphs stay.
    EXPECT_FALSE(kit.layout->SetText("abc"));
    EXPECT_EQ(kit.layout->Glyphs().size(), 3u);
    // A tag is gone from the placed text, so the same text restarts.
    EXPECT_TRUE(kit.layout->SetText("a\\nb"));
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_TRUE(kit.layout->SetText("a\\nb"));
}

// After Clear, the next pass shows only the newly pushed text, in stText and in the glyphs.
TEST(StringLayoutTypewriterTest, ClearThenPushBackReplacesTheGlyphsInTheNextPass)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("abc"), S_OK);
    kit.layout->Clear();
    kit.layout->PushBack("xy");
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.layout->stText, "xy");
    EXPECT_EQ(kit.log->drawn.back().character, "y");
}

TEST(StringLayoutTypewriterTest, PageClearEndsThePassAndTheRestStartsAtTheTop)
{
    TextLayoutFixture kit;
    // The page clear tag ends the pass, drops the glyphs and stop points placed before it, and
    // leaves what follows it in the queue.
    ASSERT_EQ(kit.Place("ab\\.cd\\nef\\dgh"), S_OK);
    EXPECT_EQ(kit.layout->stBackQueue, "gh");
    EXPECT_TRUE(kit.layout->Glyphs().empty());
    EXPECT_TRUE(kit.layout->StopPoints().empty());
    // The next pass starts the rest at the top left.
    ASSERT_EQ(kit.layout->Update(), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.Glyph(0).x, 0);
    EXPECT_EQ(kit.Glyph(0).y, 0);
    EXPECT_EQ(kit.layout->stText, "gh");
}

TEST(StringLayoutTypewriterTest, RebuildPlacesTheTextAgainAtTheNewSize)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("ab"), S_OK);
    kit.layout->fontHeight = 32;
    // After Rebuild the next pass places the same text again at the new height: B advances to 32 /
    // 2 = 16.
    kit.layout->Rebuild();
    ASSERT_EQ(kit.layout->Update(), S_OK);
    ASSERT_EQ(kit.layout->Glyphs().size(), 2u);
    EXPECT_EQ(kit.Glyph(1).x, 16);
    EXPECT_EQ(kit.Glyph(1).height, 32);
}

TEST(StringLayoutTypewriterTest, DeviceLossAndResetUploadEveryPageAgain)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("ab"), S_OK);
    // One upload for the page holding both letters; an Update with nothing new uploads nothing.
    EXPECT_EQ(kit.graphics.uploads, 1);
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_EQ(kit.graphics.uploads, 1);  // nothing dirty
    kit.graphics.LoseDevice();
    // Losing the device drops the page's GPU texture.
    EXPECT_FALSE(kit.Glyph(0).page->gpuTexture);
    kit.graphics.ResetDevice();
    // After the reset, Update uploads the page again.
    ASSERT_EQ(kit.layout->Update(), S_OK);
    EXPECT_EQ(kit.graphics.uploads, 2);
    // The glyph sprites show the new texture, which holds the glyphs again.
    kit.layout->Render(0, 0);
    // One draw per glyph.
    ASSERT_EQ(kit.graphics.draws.size(), 2u);
    const auto* texture = Zan::Testing::TextGraphics::TextureOf(kit.Glyph(0).page->gpuTexture);
    ASSERT_NE(texture, nullptr);
    std::uint32_t word = 0;
    std::memcpy(&word, texture->bytes.data(), 4);
    EXPECT_EQ(word, 0xFFFFFFFFu);
}

// ClearCache empties the cache but keeps the glyph and its page.
TEST(StringLayoutTypewriterTest, ClearCacheKeepsTheGlyphsAndRasterisesAgain)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("a"), S_OK);
    kit.layout->ClearCache();
    EXPECT_EQ(kit.layout->Glyphs().size(), 1u);
    EXPECT_EQ(kit.layout->Pages().size(), 1u);
    ASSERT_EQ(kit.Place("a"), S_OK);
    // Placing the same letter again finds no cache entry, so it is drawn a second time.
    EXPECT_EQ(kit.log->drawn.size(), 2u);
}

// The idle limit is 300000 ms divided by pages + 1: 150000 with one page, 100000 with two.
TEST(StringLayoutTypewriterTest, IdleCacheEntriesGoSoonerWithMorePages)
{
    struct Case {
        int pages;
        std::uint32_t limit;
    };
    for (const Case& c : {Case{1, 150000}, Case{2, 100000}}) {
        TextLayoutFixture kit;
        ASSERT_EQ(kit.Place("a"), S_OK);
        kit.layout->PopFront(1);  // the glyph goes; its page stays while the entry holds it
        ASSERT_EQ(kit.layout->Pages().size(), 1u);
        // Blank pages are added until the count for this case is reached.
        while (static_cast<int>(kit.layout->Pages().size()) < c.pages)
            kit.layout->AddTexturePage(256, 256);
        // Keep the page count while the entry's age is tested: the extra pages hold a reference.
        for (const auto& page : kit.layout->Pages())
            ++page->referenceCount;
        const int pages = static_cast<int>(kit.layout->Pages().size());
        const std::uint32_t limit = 300000u / static_cast<std::uint32_t>(pages + 1);
        // One millisecond before the limit the entry stays; at the limit it goes.
        DrivenClock::now += limit - 1;
        kit.layout->CollectUnused();
        EXPECT_EQ(kit.layout->GlyphCache().size(), 1u) << c.pages;
        DrivenClock::now += 1;
        kit.layout->CollectUnused();
        EXPECT_EQ(kit.layout->GlyphCache().size(), 0u) << c.pages;
        EXPECT_EQ(limit, c.limit);
        // The extra references taken above are given back.
        for (const auto& page : kit.layout->Pages())
            --page->referenceCount;
    }
}

TEST(StringLayoutTypewriterTest, UnusedPagesGoOnlyWhenNothingNewerIsShownOrHeld)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("a"), S_OK);
    kit.layout->ClearCache();
    // The glyph still holds the page after the cache is cleared.
    EXPECT_EQ(kit.layout->Pages().size(), 1u);  // the glyph holds it
    kit.layout->PopFront(1);
    // With the glyph gone too, nothing holds the page and it goes.
    EXPECT_TRUE(kit.layout->Pages().empty());
}

TEST(StringLayoutTypewriterTest, SaveAndLoadRequestARebuildAndKeepTheText)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("ab"), S_OK);
    kit.layout->PushBack("cd");
    kit.layout->edgeLevel = 3.0f;
    kit.layout->FontList() = {7, 9};
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(kit.layout->Save(&stream));
    // Save sets font_count to the length of the font list.
    EXPECT_EQ(kit.layout->font_count, 2);
    auto loaded = kit.MakeLayout();
    stream.Rewind();
    // Load refuses version 2; the same stream then loads with version 1.
    EXPECT_FALSE(loaded->Load(&stream, 2));
    ASSERT_TRUE(loaded->Load(&stream, 1));
    // The placed text and the queue come back as text only; no glyphs are made until the next
    // pass.
    EXPECT_EQ(loaded->stText, "ab");
    EXPECT_EQ(loaded->stBackQueue, "cd");
    // edgeLevel loads as 1.1, not the 3.0 set before saving.
    EXPECT_EQ(loaded->edgeLevel, 1.1f);
    EXPECT_EQ(loaded->FontList(), (std::vector<int>{7, 9}));
    ASSERT_EQ(loaded->Update(), S_OK);
    EXPECT_EQ(loaded->Glyphs().size(), 4u);
    // The first pass places the saved text and the queue together: four glyphs, and stText joins
    // them.
    EXPECT_EQ(loaded->stText, "abcd");
}

TEST(StringLayoutTypewriterTest, CloneHasNoGlyphsUntilItsFirstPass)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("abc"), S_OK);
    auto clone = std::static_pointer_cast<StringLayout>(kit.layout->Clone());
    ASSERT_NE(clone, nullptr);
    // The clone copies settings such as the text area width but no glyphs or cache entries.
    EXPECT_TRUE(clone->Glyphs().empty());
    EXPECT_TRUE(clone->GlyphCache().empty());
    EXPECT_EQ(clone->textAreaWidth, kit.layout->textAreaWidth);
    // Its first pass places stText again, giving the same three glyphs.
    ASSERT_EQ(clone->Update(), S_OK);
    EXPECT_EQ(clone->Glyphs().size(), 3u);
    EXPECT_EQ(clone->stText, "abc");
}

TEST(StringLayoutTypewriterTest, ReplicateTextSharesTheGlyphObjects)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("ab"), S_OK);
    auto other = kit.MakeLayout();
    other->PushBack("xyz");
    ASSERT_EQ(other->Update(), S_OK);
    const auto otherPage = other->Pages().at(0);
    const auto ownPage = kit.layout->Pages().at(0);
    const int otherBefore = otherPage->referenceCount;
    const int ownBefore = ownPage->referenceCount;
    // A null source is refused.
    EXPECT_FALSE(kit.layout->ReplicateText(nullptr));
    EXPECT_TRUE(kit.layout->ReplicateText(other.get()));
    ASSERT_EQ(kit.layout->Glyphs().size(), 3u);
    // The glyph objects are shared with the source, not copied.
    EXPECT_EQ(kit.layout->Glyphs()[0], other->Glyphs()[0]);
    // The layout's own two glyphs let go of its page, and the three shared glyphs add to the
    // source's page.
    EXPECT_EQ(ownPage->referenceCount, ownBefore - 2);
    EXPECT_EQ(otherPage->referenceCount, otherBefore + 3);
}

TEST(StringLayoutTypewriterTest, WithoutAnOwnerNothingIsPlaced)
{
    TextLayoutFixture kit;
    auto lone = std::make_shared<StringLayout>();
    lone->PushBack("a");
    // Without an owner Update and Render fail and place nothing; SetOwner with null fails too.
    EXPECT_EQ(lone->Update(), E_FAIL);
    EXPECT_EQ(lone->Render(0, 0), E_FAIL);
    EXPECT_TRUE(lone->Glyphs().empty());
    EXPECT_EQ(lone->SetOwner(nullptr), E_FAIL);
}

TEST(StringLayoutTypewriterTest, AnInvisibleOwnerDrawsNothing)
{
    TextLayoutFixture kit;
    ASSERT_EQ(kit.Place("ab"), S_OK);
    kit.owner->visible = false;
    // An invisible owner still gives S_OK from Render but draws nothing.
    EXPECT_EQ(kit.layout->Render(0, 0), S_OK);
    EXPECT_TRUE(kit.graphics.draws.empty());
    kit.owner->visible = true;
    EXPECT_EQ(kit.layout->Render(5, 0), S_OK);
    ASSERT_EQ(kit.graphics.draws.size(), 2u);
    // The second glyph's first vertex is the render offset 5 plus its x of 8, shifted half a pixel
    // left.
    EXPECT_EQ(kit.graphics.draws[1].vertices[0].x, 5.0f + 8.0f - 0.5f);
}

}  // namespace
