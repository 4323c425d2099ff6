#include "zan/core/document/LoadBudget.h"

#include "core/script/ScriptErrorLog.h"

namespace Zan {

namespace {

struct Load {
    int depth = 0;
    std::string document;
    int documents = 0;
    std::int64_t renderTargetBytes = 0;
    bool exhausted = false;
};

Load& ThisThreadsLoad()
{
    static thread_local Load load;
    return load;
}

bool Refuse(const std::string& message)
{
    Load& load = ThisThreadsLoad();
    if (!load.exhausted)
        Orrery::ReportScriptError("loading document \"" + load.document + "\"", message);
    load.exhausted = true;
    return false;
}

}  // namespace

LoadBudget::Scope::Scope(const std::string& document)
{
    Load& load = ThisThreadsLoad();
    if (load.depth++ == 0)
        load = Load{1, document};
}

LoadBudget::Scope::~Scope()
{
    --ThisThreadsLoad().depth;
}

bool LoadBudget::ChargeDocument(const std::string& path)
{
    Load& load = ThisThreadsLoad();
    if (load.exhausted)
        return false;
    if (++load.documents > kMostDocuments)
        return Refuse("more than " + std::to_string(kMostDocuments) + " nested documents (at \"" + path + "\")");
    return true;
}

bool LoadBudget::ChargeRenderTarget(int width, int height, const std::string& name)
{
    Load& load = ThisThreadsLoad();
    if (load.exhausted)
        return false;
    // A size that is no buffer makes none and costs nothing.
    if (width <= 0 || height <= 0)
        return true;
    // Pixels fit (below 2^62); their bytes are only worked out once they are known to fit the
    // bound, so neither the product nor the sum can overflow.
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels > kMostRenderTargetBytes / kRenderTargetBytesPerPixel ||
        load.renderTargetBytes + pixels * kRenderTargetBytesPerPixel > kMostRenderTargetBytes)
        return Refuse("render targets over " + std::to_string(kMostRenderTargetBytes >> 20) + " MB (at \"" + name +
                      "\", " + std::to_string(width) + " x " + std::to_string(height) + ")");
    load.renderTargetBytes += pixels * kRenderTargetBytesPerPixel;
    return true;
}

void LoadBudget::Report(const std::string& message)
{
    Orrery::ReportScriptError("loading document \"" + ThisThreadsLoad().document + "\"", message);
}

bool LoadBudget::Exhausted()
{
    const Load& load = ThisThreadsLoad();
    return load.depth > 0 && load.exhausted;
}

}  // namespace Zan
