#pragma once

#include "zan/core/document/ZanFileResourceInfo.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/serial/SerialClass.h"

namespace Zan {

// A render target showing a nested document: its player draws the nested document into the
// target every frame, on the outer stage's clock (the outer player drives begin, end, time and
// frames). A document that cannot be loaded leaves a 32 x 32 buffer and no player; then the
// stage operations do nothing. Game thread only.
class ZanFileResource : public SerialClass<ZanFileResource, RenderTarget, RenderTarget> {
public:
    static constexpr const char* kClassKey = "ZanFileResource";
    static constexpr const char* kLegacyKey = ".?AVCZanFileResource@@";
    static void DeclareProperties(TMemBinder<ZanFileResource>& properties);

    ZanFileResource();
    // Shares the image and buffer; the nested document is cloned with its own player.
    ZanFileResource(const ZanFileResource& other);
    ~ZanFileResource() override;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override;
    // The base binding, then the nested player joins the table's machine.
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override;
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override;
    SQInteger PushToScript(HSQUIRRELVM v) override;
    std::shared_ptr<Resource> Clone() override;
    std::string GetSourceName() override { return stTextureName; }
    // Draws the nested document into this target.
    void Update() override;
    void SetTime(int milliseconds) override;
    // The nested stage always begins at 0.
    void OnBeginStage(int time) override;
    void OnEndStage() override;

    // Loads the nested document relative to the base; false (and a 32 x 32 buffer) when it fails.
    bool LoadFile(const char* baseDirectory);

    ZanFileResourceInfo info;

private:
    HRESULT AttachPlayer(Sqrat::Object& table);
};

}  // namespace Zan
