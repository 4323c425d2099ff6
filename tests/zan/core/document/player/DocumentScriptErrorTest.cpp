/*
 * Checks that each kind of script failure in a loaded document is printed to stderr exactly once,
 * with the document, layer and handler it came from. The failures covered are a compile error, a
 * top-level throw in the document or in a layer, and throws from Init, Update or the OK handler.
 * PlayAndReport builds the file in memory and sends file opens and graphics to test doubles. It
 * then plays the file while stderr is captured, flushes the error log and restores those globals
 * before reading the capture. The test sends each case through it and counts every expected piece
 * in the printed text.
 */
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/ErrorRecord.h"
#include "tests/zan/support/PlayerTestKit.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ZanFixture;

// Plays "menu.zan" (a document script and one layer "button" with its own script) for a few
// ticks, with the button focused and OK pressed each tick when asked, and answers what the script
// error log printed meanwhile.
std::string PlayAndReport(const std::string& documentScript, const std::string& layerScript, int ticks,
                          bool pressOk = false)
{
    // Layer ID 1 and the name "button" are what the expected layer messages quote.
    const Record layer = LayerRecord({}, {}, ScriptRecord(layerScript)).Set(Int("layerID", 1)).Set(Str("stName", "button"));
    const std::vector<std::uint8_t> file =
        DocumentFile(DocumentRecord({MakeMember("Layer", layer)}, {}, ScriptRecord(documentScript)));
    // Only "menu.zan" opens, each time as a new MemoryFileIO over the bytes the lambda captured by
    // value; any other path gets null, so it fails to open.
    Zan::SetFileIOFactories(
        [file](const char* path) -> Zan::IFileIO* {
            return std::string(path) == "menu.zan" ? new Zan::MemoryFileIO(file) : nullptr;
        },
        nullptr);
    Zan::Testing::RecordingGraphics graphics;
    // The backend in use is saved here and put back below, so the recording backend lives only for
    // this call.
    Zan::IGraphics* previous = Zan::GraphicsInstance();
    Zan::GraphicsInstance() = &graphics;
    // Capture starts before anything is built, so messages from loading, ticking, teardown and the
    // flush all land in the returned text.
    testing::internal::CaptureStderr();
    {
        Zan::Testing::Machine machine;
        // The recorders are installed on the machine before the document loads, so a compile
        // failure of its script is recorded as well.
        Sqrat::InstallErrorRecorders(machine.Vm());
        Zan::ZanData document;
        EXPECT_TRUE(document.LoadFile("menu.zan", false));
        document.SetBasePath(nullptr, false);
        Zan::ZanController controller(&document);
        std::unique_ptr<Zan::Player> player = controller.CreatePlayer(nullptr);
        Sqrat::Object table = Sqrat::Table(machine.Vm());
        player->AttachToVM(machine.Vm(), &table, false);
        // A negative BeginStage skips all ticking, but the flush below still prints whatever was
        // recorded while loading.
        if (player->BeginStage(0) >= 0) {
            if (pressOk)
                player->SetFocusedLayer(player->GetLayer(0).get());
            for (int tick = 0; tick < ticks; ++tick) {
                player->Update();
                // A failing handler has still handled the event.
                if (pressOk) {
                    EXPECT_EQ(player->OnOK(), S_OK);
                }
            }
            player->EndStage();
        }
        player.reset();
    }
    // Repeats of one message come out as one line plus a count, so 12 failing ticks print the
    // message once and "(11 more times)".
    Orrery::FlushScriptErrors();
    Zan::GraphicsInstance() = previous;
    // The factories are cleared so that later tests can no longer open this call's bytes.
    Zan::SetFileIOFactories(nullptr, nullptr);
    return testing::internal::GetCapturedStderr();
}

// The search resumes one character past each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(DocumentScriptErrorTest, EveryKindOfFailureIsReportedWithItsPlace)
{
    Zan::RegisterCoreClasses();
    Zan::RegisterViewClasses();
    Zan::Testing::RegisterTestResources();
    struct Case {
        const char* name;
        const char* documentScript;
        const char* layerScript;
        int ticks;
        std::vector<std::string> reported;  // each printed exactly once
        bool pressOk = false;
    };
    // Repeat counts follow the ticks: 12 ticks give "(11 more times)" and 5 give "(4 more times)".
    // The menu case presses OK on each of its 3 ticks, so it expects "(2 more times)".
    const Case cases[] = {
        {"a document script that does not compile", "ok <- 1;\nfunction (\n", "", 1,
         {"vireo: document \"menu.zan\" script failed: expected 'IDENTIFIER'\n", "document \"menu.zan\":2:"}},
        {"a document script that throws at the top", "first <- 1;\nthrow \"top-level trouble\";\n", "", 1,
         {"vireo: document \"menu.zan\" script failed: top-level trouble\n", "Line=2"}},
        {"a layer script that throws at the top", "", "throw \"layer trouble\";\n", 1,
         {"vireo: document \"menu.zan\" layer \"button\" script failed: layer trouble\n"}},
        {"an Init that throws", "function Init() {\n  throw \"init trouble\";\n}\n", "", 1,
         {"vireo: document \"menu.zan\" Init failed: init trouble\n", "Line=2"}},
        {"an Update that throws every tick", "function Update() {\n  throw \"tick trouble\";\n}\n", "", 12,
         {"vireo: document \"menu.zan\" Update failed: tick trouble\n", "(11 more times)"}},
        {"a layer's Update that throws every tick", "", "function Update() { throw \"layer tick trouble\"; }\n", 5,
         {"vireo: document \"menu.zan\" layer \"button\" Update failed: layer tick trouble\n", "(4 more times)"}},
        // OK reaches the layer's GetEnvTable.
        {"a menu handler that throws each time OK is pressed", "", "function GetEnvTable() {\n  throw \"menu trouble\";\n}\n", 3,
         {"vireo: document \"menu.zan\" layer \"button\" GetEnvTable failed: menu trouble\n", "Line=2", "(2 more times)"},
         true},
    };
    for (const Case& c : cases) {
        // The case name is added to every failure message from this iteration.
        SCOPED_TRACE(c.name);
        const std::string printed = PlayAndReport(c.documentScript, c.layerScript, c.ticks, c.pressOk);
        for (const std::string& part : c.reported)
            EXPECT_EQ(Occurrences(printed, part), 1) << part << "\n--- printed:\n" << printed;
    }
}

}  // namespace
