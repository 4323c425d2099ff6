/*
 * Tests how the libzan script host loads, starts, updates, draws, hands over, focuses and retires
 * documents, and the error texts its script functions give. The fixture moves into a scratch
 * folder, swaps in a recording graphics backend and builds a HostMachine. Each test writes
 * document files from ZanFixture records, loads them with scripts run on the machine, and drives
 * the host through Tick the way a game loop would. A script-side ::log array gathers the names
 * that documents push on each update, and drawn_ counts the views set in the last frame. TearDown
 * undoes SetUp in reverse order.
 */
#include "support/zan/HostMachine.h"
#include "core/script/ScriptErrorLog.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/ZanHolder.h"
#include "zan/view/ZanView.h"
#include "zan/core/gx/zan_gx_common4.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;
using Zan::Testing::HostMachine;

// Documents written into a scratch game folder, a recording backend, and a machine whose
// libzan host the test drives like the game loop does (Update, then PreDraw and Draw).
class DocumentLoadingTest : public ::testing::Test {
protected:
    // Classes are registered and the graphics backend is swapped before the machine exists. The
    // working folder changes to the scratch folder, so relative names such as "a.zan" are written
    // and loaded there.
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        previousGraphics_ = Zan::GraphicsInstance();
        Zan::GraphicsInstance() = &graphics_;
        previous_ = std::filesystem::current_path();
        // The process id keeps the folder name apart from that of another test process running at
        // the same time.
        folder_ = std::filesystem::temp_directory_path() / ("zan-loading-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        machine_ = std::make_unique<HostMachine>();
        // ::log must exist before any document's Update pushes to it.
        ASSERT_EQ(machine_->Run("::log <- [];"), "");
    }
    void TearDown() override
    {
        // The machine, with its host and documents, goes first, while the recording backend and
        // the scratch folder still exist.
        machine_.reset();
        // Resets the global suspend switch, whatever a test left it at.
        Zan::SetSuspendDisabled(false);
        Zan::GraphicsInstance() = previousGraphics_;
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // A document whose script logs its name on every update of its stage, then runs onUpdate.
    static void WriteDocument(const std::string& file, const std::string& name, bool autostart,
                              const std::string& extraScript = "", const std::vector<Member>& layers = {},
                              const std::string& onUpdate = "")
    {
        // For name "A" and no onUpdate, the script is function Update() { ::log.push("A");  }
        // followed by a newline and extraScript, which runs at the document's top level.
        const std::string script =
            "function Update() { ::log.push(\"" + name + "\"); " + onUpdate + " }\n" + extraScript;
        // The second argument holds the resources; tests that build resources pass them there, as
        // the render-target test does.
        Record record = DocumentRecord(layers, {}, ScriptRecord(script));
        record.Set(Str("stName", name)).Set(Bool("autostart", autostart));
        const std::vector<std::uint8_t> bytes = DocumentFile(record);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    std::string Run(const std::string& source) { return machine_->Run(source); }
    Zan::ScriptAPI& Host() { return machine_->Host(); }

    // One tick and one frame; the log of the tick's updates, and how many documents were drawn.
    std::string Tick()
    {
        Run("::log.clear();");
        Host().Update();
        // Calls are cleared after Update, so drawn_ counts only what PreDraw and Draw did in this
        // frame.
        graphics_.calls.clear();
        Host().PreDraw();
        Host().Draw(0, 0);
        // Each drawn document sets its view once.
        drawn_ = static_cast<int>(std::count(graphics_.calls.begin(), graphics_.calls.end(), "SetViewTransform"));
        return Log();
    }
    std::string Log()
    {
        // Joins the entries in order, so a log of ["A", "B"] reads "AB" and an empty log reads "".
        Run("::text <- \"\"; foreach (entry in ::log) ::text += entry;");
        return machine_->Get<std::string>("text");
    }
    std::size_t Active() { return Host().ActiveDocuments().size(); }
    std::size_t Pending() { return Host().PendingDocuments().size(); }

    Zan::Testing::RecordingGraphics graphics_;
    Zan::IGraphics* previousGraphics_ = nullptr;
    std::filesystem::path previous_;
    std::filesystem::path folder_;
    std::unique_ptr<HostMachine> machine_;
    // Holds the count from the most recent Tick and is not reset between calls.
    int drawn_ = 0;
};

// A is still pending before the first update, so that tick logs nothing yet draws A once. The
// second tick is A's first update.
TEST_F(DocumentLoadingTest, ADocumentLoadedDuringUpdateStartsAtTheNextUpdate)
{
    WriteDocument("b.zan", "B", true);
    WriteDocument("a.zan", "A", true, "::loadB <- false;", {},
                  "if (::loadB) { ::loadB = false; ::b <- libzan.LoadZan(\"b.zan\"); }");
    ASSERT_EQ(Run("::a <- libzan.LoadZan(\"a.zan\");"), "");
    EXPECT_EQ(Pending(), 1u);
    EXPECT_EQ(Tick(), "");  // A becomes active at the end of this update
    EXPECT_EQ(drawn_, 1);
    EXPECT_EQ(Tick(), "A");
    ASSERT_EQ(Run("::loadB = true;"), "");
    // B is loaded inside this update's document pass: not updated in it; it joins the active
    // documents at the end of the update, so the frame after it draws B.
    EXPECT_EQ(Tick(), "A");
    EXPECT_EQ(drawn_, 2);
    // B's first update comes one tick after the tick that loaded it.
    EXPECT_EQ(Tick(), "AB");
    EXPECT_EQ(drawn_, 2);
}

TEST_F(DocumentLoadingTest, ADocumentLoadedInACoroutinePlaysAsOneLoadedOnTheMachine)
{
    WriteDocument("a.zan", "A", true);
    // The document table must carry pl and global even when LoadZan runs inside a coroutine.
    ASSERT_EQ(Run("::a <- newthread(function() { return libzan.LoadZan(\"a.zan\"); }).call();"
                  "::bound <- (\"pl\" in ::a) && (\"global\" in ::a);"),
              "");
    EXPECT_EQ(Run("if (!::bound) throw \"the document's table is empty\";"), "");
    EXPECT_EQ(Pending(), 1u);
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Tick(), "A");
}

// Both loads lack autostart. The first result is dropped and the second is kept in ::kept, so only
// the kept one survives the first update.
TEST_F(DocumentLoadingTest, UnstoredDocumentsWithoutAutostartRetireAtTheirFirstUpdate)
{
    WriteDocument("quiet.zan", "quiet", false);
    ASSERT_EQ(Run("libzan.LoadZan(\"quiet.zan\"); ::kept <- libzan.LoadZan(\"quiet.zan\");"), "");
    EXPECT_EQ(Pending(), 2u);
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(Active(), 1u);  // the stored one stays
    ASSERT_EQ(Run("::kept = null;"), "");
    // After ::kept is nulled, one more update retires the last document.
    Tick();
    EXPECT_EQ(Active(), 0u);
}

TEST_F(DocumentLoadingTest, ClearZanOutsideAnUpdateLetsTheFirstDocumentRunOnceMore)
{
    WriteDocument("a.zan", "A", true);
    WriteDocument("b.zan", "B", true);
    ASSERT_EQ(Run("::a <- libzan.LoadZan(\"a.zan\"); ::b <- libzan.LoadZan(\"b.zan\");"), "");
    Tick();
    EXPECT_EQ(Tick(), "AB");
    // ::c is loaded and then cleared in the same script, before any update.
    ASSERT_EQ(Run("::c <- libzan.LoadZan(\"a.zan\"); libzan.ClearZan();"), "");
    EXPECT_EQ(Pending(), 0u);  // ClearZan empties the pending list at once
    // A still runs in the next update, and then every document is gone, so the frame draws
    // nothing.
    EXPECT_EQ(Tick(), "A");
    EXPECT_EQ(Active(), 0u);
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(drawn_, 0);
}

TEST_F(DocumentLoadingTest, ChildEnvironmentsAdvanceTheirOwnDocuments)
{
    WriteDocument("a.zan", "A", true);
    WriteDocument("c.zan", "C", true);
    ASSERT_EQ(Run("::env <- libzan.CreateEnv(); ::c <- env.LoadZan(\"c.zan\"); ::a <- libzan.LoadZan(\"a.zan\");"), "");
    Tick();
    EXPECT_EQ(Tick(), "A");
    // C belongs to the child environment and is not in the root's log, but the root's draw still
    // covers it.
    EXPECT_EQ(drawn_, 2);  // the root host draws every document
    ASSERT_EQ(Run("::log.clear(); env.Update();"), "");
    EXPECT_EQ(Log(), "C");
    // Capturing hands a document to the capturing table's host.
    ASSERT_EQ(Run("env.CaptureZan(a);"), "");
    // After the capture, A runs only in env's update, so the root's tick logs nothing.
    EXPECT_EQ(Tick(), "");
    ASSERT_EQ(Run("::log.clear(); env.Update();"), "");
    EXPECT_EQ(Log(), "CA");
    ASSERT_EQ(Run("libzan.CaptureZan(a); libzan.CaptureZan(c);"), "");
    // Capturing both back into libzan puts C and A, in that order, into the root's update.
    EXPECT_EQ(Tick(), "CA");
    EXPECT_EQ(drawn_, 2);
}

TEST_F(DocumentLoadingTest, TheFocusedDocumentGetsMenuEvents)
{
    const std::string layerScript = "function Init() { layer.SetFocus(); }\n"
                                    "function GetEnvTable() { ::log.push(\"ok\"); }\n"
                                    "function OnNextItem() { ::log.push(\"next\"); }\n";
    WriteDocument("menu.zan", "menu", true, "", {MakeMember("Layer", LayerRecord({}, {}, ScriptRecord(layerScript))
                                                                         .Set(Str("stName", "cursor")))});
    // OnOK is sent before any focus is set, so no layer function runs.
    ASSERT_EQ(Run("::m <- libzan.LoadZan(\"menu.zan\"); libzan.OnOK();"), "");
    EXPECT_EQ(Log(), "");  // no focus: nothing
    // Setting an empty table leaves the focus null. Setting m makes m the focus. OnOK and
    // OnNextItem then add "ok" and "next", and OnCancel adds nothing.
    ASSERT_EQ(Run("libzan.SetFocus({}); assert(libzan.focus == null);"
                  "libzan.SetFocus(m); assert(libzan.focus == m);"
                  "libzan.OnOK(); libzan.OnNextItem(); libzan.OnCancel();"),
              "");
    EXPECT_EQ(Log(), "oknext");
    // A child environment has a focus of its own.
    ASSERT_EQ(Run("::log.clear(); ::env <- libzan.CreateEnv(); env.OnOK(); env.SetFocus(m); env.OnOK();"), "");
    EXPECT_EQ(Log(), "ok");
}

TEST_F(DocumentLoadingTest, EnableSuspendFalseMakesSuspendAndResumeDoNothing)
{
    WriteDocument("a.zan", "A", true);
    // The asserts run inside the script, so Run returns "" only if each Suspend and Resume had the
    // effect shown.
    ASSERT_EQ(Run("::a <- libzan.LoadZan(\"a.zan\");"
                  "libzan.EnableSuspend(false); a.pl.Suspend(); assert(a.pl.IsActive());"
                  "libzan.EnableSuspend(true); a.pl.Suspend(); assert(!a.pl.IsActive());"
                  "libzan.EnableSuspend(false); a.pl.Resume(); assert(!a.pl.IsActive());"
                  "libzan.EnableSuspend(true); a.pl.Resume(); assert(a.pl.IsActive());"),
              "");
}

TEST_F(DocumentLoadingTest, DeferredResourcesAndTheDocumentTable)
{
    WriteDocument("quiet.zan", "quiet", false, "function OnCreate() { ::log.push(\"created\"); }");
    // A second argument of true loads the document without starting it. The table still carries
    // global, resource, pl (equal to player) and thisZan pointing back at itself, and the
    // document's name is not added to the root table.
    ASSERT_EQ(Run("::d <- libzan.LoadZan(\"quiet.zan\", true);"
                  "assert(\"global\" in d && \"resource\" in d && d.pl == d.player && d.thisZan == d);"
                  "assert(!d.pl.IsActive()); assert(!(\"quiet\" in getroottable()));"),
              "");
    // OnCreate has already run during the deferred load.
    EXPECT_EQ(Log(), "created");
    ASSERT_EQ(Run("d.pl.BeginStage(0);"), "");
    Tick();
    // The stage begun by hand is picked up by the first Tick and updated on the second.
    EXPECT_EQ(Tick(), "quiet");
}

TEST_F(DocumentLoadingTest, ADocumentScriptCallingUpdateOnItsHostGetsAnError)
{
    WriteDocument("a.zan", "A", true, "", {}, "try { libzan.Update(); } catch (error) { ::reentry <- error; }");
    ASSERT_EQ(Run("::a <- libzan.LoadZan(\"a.zan\");"), "");
    Tick();
    EXPECT_EQ(Tick(), "A");
    // The text is compared exactly as the host produces it, including its spelling.
    EXPECT_EQ(machine_->Get<std::string>("reentry"), "Faild to libzan::Update. Already updating.");
}

TEST_F(DocumentLoadingTest, ADocumentPastWhatOneLoadMayCostIsNotLoaded)
{
    std::vector<Member> targets;
    // Even at one byte per pixel, 40 targets of 4096 by 4096 come to 640 MiB, which is past the
    // 512 MB named in the refusal.
    for (int i = 0; i < 40; ++i)
        targets.push_back(MakeMember("RenderTarget", ImageResourceRecord()
                                                         .Set(Int("resourceID", i))
                                                         .Set(Int("image_width", 4096))
                                                         .Set(Int("image_height", 4096))));
    const std::vector<std::uint8_t> bytes = DocumentFile(DocumentRecord({}, targets).Set(Bool("autostart", true)));
    // Two names, so that each refusal's report differs from the one before it (a repeat is only counted).
    for (const char* name : {"big.zan", "late.zan"})
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("::big <- libzan.LoadZan(\"big.zan\");"), "Faild to load zan. [big.zan]");
    // The captured stderr must name the render-target limit as the reason.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("render targets over 512 MB"), std::string::npos);
    EXPECT_EQ(Pending(), 0u);
    Tick();
    EXPECT_EQ(Active(), 0u);

    // Deferred, the refusal comes when the resources load: the stage never begins.
    testing::internal::CaptureStderr();
    // A deferred load succeeds at first. The refusal arrives with the resources, so BeginStage
    // returns a negative value.
    ASSERT_EQ(Run("::late <- libzan.LoadZan(\"late.zan\", true); ::began <- late.pl.BeginStage(0);"), "");
    testing::internal::GetCapturedStderr();
    EXPECT_LT(machine_->Get<int>("began"), 0);
}

TEST_F(DocumentLoadingTest, ADocumentWhoseLayerCountClaimsMoreThanItHoldsIsNotLoaded)
{
    // The last argument writes a layer count of 0xFFFFFFFF, which is far more layers than the
    // bytes after it can hold.
    const std::vector<std::uint8_t> bytes = DocumentFile(DocumentRecord({}, {}, ScriptRecord(), 0xFFFFFFFFu));
    std::ofstream("count.zan", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("::counted <- libzan.LoadZan(\"count.zan\");"), "Faild to load zan. [count.zan]");
    // The host's error reports are flushed so that the text appears in the captured stderr before
    // it is read.
    Orrery::FlushScriptErrors();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "loading document \"count.zan\" failed: layer count 4294967295 claims more than the 4 bytes after it hold"),
              std::string::npos);
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(DocumentLoadingTest, ErrorTexts)
{
    WriteDocument("a.zan", "A", true);
    struct Case {
        const char* call;
        const char* error;
    };
    // A non-string name gives empty brackets, and a missing file gives its name in brackets.
    // CaptureZan called from inside a coroutine fails without the "Invalid arguments" suffix.
    const Case cases[] = {
        {"libzan.LoadZan()", "Faild to load zan. Invalid arguments."},
        {"libzan.LoadZan(\"a.zan\", true, 3)", "Faild to load zan. Invalid arguments."},
        {"libzan.LoadZan(5)", "Faild to load zan. []"},
        {"libzan.LoadZan(\"missing.zan\")", "Faild to load zan. [missing.zan]"},
        {"libzan.CaptureZan()", "Faild to capture zan. Invalid arguments."},
        {"libzan.CaptureZan(5)", "Faild to capture zan. Invalid arguments."},
        {"libzan.CaptureZan({pl = 1})", "Faild to capture zan. Invalid arguments."},
        {"::a2 <- libzan.LoadZan(\"a.zan\"); newthread(function() { libzan.CaptureZan(::a2); }).call()",
         "Faild to capture zan."},
        {"libzan.SetFocus()", "Invalid arguments."},
        {"libzan.SetFocus(5)", "Faild to libzan::SetFocus. Invalid args."},
        {"libzan.EnableSuspend()", "Invalid arguments."},
        {"libzan.EnableSuspend(1)", "Faild to libzan::EnableSuspend. Invalid args."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.call), c.error) << c.call;
        // A tick between cases lets any document a case loaded reach the active list before the
        // next case runs.
        Tick();
    }
    // A failed load leaves nothing in either list.
    const std::size_t listed = Pending() + Active();
    EXPECT_EQ(Run("libzan.LoadZan(\"missing.zan\")"), "Faild to load zan. [missing.zan]");
    EXPECT_EQ(Pending() + Active(), listed);

    // Functions kept past the host's Clear find no valid host.
    ASSERT_EQ(Run("::kept <- {}; foreach (name in [\"LoadZan\", \"ClearZan\", \"SetFocus\", \"OnNextItem\","
                  "\"OnPrevItem\", \"OnOK\", \"OnCancel\", \"OnNextPage\", \"OnPrevPage\", \"CaptureZan\"])"
                  "kept[name] <- libzan[name];"),
              "");
    // Clearing the host leaves the functions held in ::kept without a host.
    Host().Clear();
    const Case cleared[] = {
        {"kept.LoadZan(\"a.zan\")", "Faild to load zan. [a.zan]"},
        {"kept.ClearZan()", "Faild to libzan::ClearZan. Invalid VM."},
        {"kept.SetFocus({})", "Faild to libzan::SetFocus. Invalid VM."},
        {"kept.OnNextItem()", "Faild to libzan::OnNextItem. Invalid VM."},
        {"kept.OnPrevItem()", "Faild to libzan::OnPrevItem. Invalid VM."},
        {"kept.OnOK()", "Faild to libzan::OnOK. Invalid VM."},
        {"kept.OnCancel()", "Faild to libzan::OnCancel. Invalid VM."},
        {"kept.OnNextPage()", "Faild to libzan::OnNextPage. Invalid VM."},
        {"kept.OnPrevPage()", "Faild to libzan::OnPrevPage. Invalid VM."},
    };
    for (const Case& c : cleared)
        EXPECT_EQ(Run(c.call), c.error) << c.call;
}

}  // namespace
