#pragma once

// The player of one document as far as the document core drives it: stage begin and end, time,
// update, frame preparation and drawing into a render target. It stands in for the complete
// player and records every call it gets (tests read the record). Game thread only.

#include "app/script/bind/Sqrat.h"
#include "host/win32/Win32Types.h"

#include <squirrel.h>

#include <string>
#include <vector>

namespace Zan {

class Resource;
class ZanController;

class Player {
public:
    explicit Player(ZanController* controller);
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Later frames are drawn into the resource (null: the screen); true.
    bool SetRenderTarget(Resource* resource);
    // E_INVALIDARG for a table of another machine.
    HRESULT AttachToVM(HSQUIRRELVM v, Sqrat::Object* table, bool makeChild);
    // E_FAIL when already staging.
    HRESULT BeginStage(int time);
    // E_FAIL when not staging.
    HRESULT EndStage();
    int SetCurrentTime(int milliseconds);
    HRESULT Update();
    HRESULT PrepareRender();
    HRESULT Render(float x, float y);

    ZanController* Controller() const { return controller_; }
    Resource* RenderTarget() const { return renderTarget_; }
    HSQUIRRELVM Machine() const { return machine_; }
    bool Staging() const { return staging_; }
    int CurrentTime() const { return currentTime_; }
    // Every call so far, as "Name(arguments)".
    const std::vector<std::string>& Calls() const { return calls_; }

private:
    ZanController* controller_;
    Resource* renderTarget_ = nullptr;
    HSQUIRRELVM machine_ = nullptr;
    bool staging_ = false;
    int currentTime_ = 0;
    std::vector<std::string> calls_;
};

}  // namespace Zan
