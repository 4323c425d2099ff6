/*
 * Stands in for the player: each call appends its name and arguments to calls_ in the order made,
 * even when the call fails. It keeps a staging flag, the current time, the attached machine and
 * the render target. BeginStage and EndStage must alternate, and Update succeeds only between
 * them.
 */
#include "zan/view/player/Player.h"

namespace Zan {

Player::Player(ZanController* controller) : controller_(controller) {}

Player::~Player() = default;

bool Player::SetRenderTarget(Resource* resource)
{
    renderTarget_ = resource;
    calls_.push_back(resource != nullptr ? "SetRenderTarget(resource)" : "SetRenderTarget(null)");
    return true;
}

HRESULT Player::AttachToVM(HSQUIRRELVM v, Sqrat::Object* table, bool makeChild)
{
    calls_.push_back(std::string("AttachToVM(") + (table != nullptr ? "table" : "root") + "," +
                     (makeChild ? "child" : "plain") + ")");
    // A null table means the root table. A table from another machine is rejected and machine_ is
    // left as it was.
    if (table != nullptr && table->GetVM() != v)
        return E_INVALIDARG;
    machine_ = v;
    return S_OK;
}

HRESULT Player::BeginStage(int time)
{
    calls_.push_back("BeginStage(" + std::to_string(time) + ")");
    // A second BeginStage fails and leaves the time unchanged.
    if (staging_)
        return E_FAIL;
    staging_ = true;
    // A negative time keeps the current one: after SetCurrentTime(500), BeginStage(-1) leaves it
    // at 500.
    if (time >= 0)
        currentTime_ = time;
    return S_OK;
}

HRESULT Player::EndStage()
{
    calls_.push_back("EndStage");
    if (!staging_)
        return E_FAIL;
    staging_ = false;
    return S_OK;
}

int Player::SetCurrentTime(int milliseconds)
{
    calls_.push_back("SetCurrentTime(" + std::to_string(milliseconds) + ")");
    currentTime_ = milliseconds;
    return 0;
}

HRESULT Player::Update()
{
    calls_.push_back("Update");
    return staging_ ? S_OK : E_FAIL;
}

HRESULT Player::PrepareRender()
{
    calls_.push_back("PrepareRender");
    return S_OK;
}

HRESULT Player::Render(float x, float y)
{
    // The coordinates are truncated in the record: x 12.9 is written as 12.
    calls_.push_back("Render(" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + ")");
    return S_OK;
}

}  // namespace Zan
