#pragma once

#include "zan/core/resource/IFSResourceInfo.h"
#include "zan/core/resource/Resource.h"

namespace Zan {

// A document resource holding an indexed face set; scripts may resize its buffers. Game thread
// only.
class IFSMeshResource : public Resource {
public:
    static Binder<IFSMeshResource>& ClassBinder();
    static void DeclareProperties(TMemBinder<IFSMeshResource>& properties);

    bool Save(IFileIO* stream) override;
    // Version 1 only, refused before anything is read.
    bool Load(IFileIO* stream, int version) override;
    bool QueryType(const std::type_info& type, void** out) override;
    void Release() override { delete this; }
    IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override;
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override;
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override;
    SQInteger PushToScript(HSQUIRRELVM v) override;
    std::shared_ptr<Resource> Clone() override;
    std::string GetSourceName() override { return "@IFS"; }
    void Update() override {}
    void OnRendered() override {}
    void SetTime(int) override {}
    void OnBeginStage(int) override {}
    void OnEndStage() override {}

    IFSResourceInfo mesh;
};

}  // namespace Zan
