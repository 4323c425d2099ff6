#pragma once

#include "zan/core/resource/IFSResourceInfo.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/serial/SerialClass.h"

namespace Zan {

// A document resource holding an indexed face set; scripts may resize its buffers. Game thread
// only.
class IFSMeshResource : public SerialClass<IFSMeshResource, Resource> {
public:
    static constexpr const char* kClassKey = "IFSMeshResource";
    static constexpr const char* kLegacyKey = nullptr;
    static void DeclareProperties(TMemBinder<IFSMeshResource>& properties);

    bool Save(IFileIO* stream) override;
    // Version 1 only, refused before anything is read.
    bool Load(IFileIO* stream, int version) override;

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override;
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override;
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override;
    SQInteger PushToScript(HSQUIRRELVM v) override;
    std::shared_ptr<Resource> Clone() override;
    std::string GetSourceName() override { return "@IFS"; }

    IFSResourceInfo mesh;
};

}  // namespace Zan
