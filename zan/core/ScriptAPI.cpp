#include "zan/core/IScriptAPI.h"

namespace Zan {
namespace {

// Stands in until the layout library is built: binds nothing, has no documents.
class NullScriptAPI final : public IScriptAPI {
public:
    bool Initialize(Sqrat::Table&) override { return false; }
    void Update() override {}
    void PreDraw() override {}
    void Draw(float, float) override {}
    void Clear() override {}
    void Finalize() override {}
};

NullScriptAPI gNullScriptAPI;

}  // namespace

IScriptAPI& ScriptAPI = gNullScriptAPI;

}  // namespace Zan
