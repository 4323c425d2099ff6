#pragma once

namespace Zan {

class ScriptAPI;

// One playing document as the host's lists hold it: its owner host and the calls the host's
// passes make on its player. Stands in until documents are loaded from scripts; the document
// loader replaces it with the holder of the document, its controller and its player.
class ZanHolder {
public:
    virtual ~ZanHolder() = default;
    virtual bool HasPlayer() const { return false; }
    virtual void UpdatePlayer() {}
    virtual void PrepareRender() {}
    virtual void Render(float, float) {}
    // 0 once nothing but the library holds the document (it is then retired).
    virtual int GetExtraReferenceCount() { return 1; }

    ScriptAPI* owner = nullptr;
};

}  // namespace Zan
