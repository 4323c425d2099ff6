/*
 * Ties native objects to script instances by storing a heap InstanceRecord as the instance's user
 * pointer, and reads them back. AttachInstance and PushInstance install the record, HasObject
 * tests for one, and CastInstance walks the record's class chain up to the wanted class,
 * converting the pointer at each step.
 */
#include "core/script/bind/InstanceRecord.h"

#include "core/script/bind/ClassData.h"

namespace Sqrat::detail {

namespace {

SQInteger ReleaseRecord(SQUserPointer data, SQInteger)
{
    // Deleting the record drops its owner share; the object itself is destroyed only if that was
    // the last share.
    delete static_cast<InstanceRecord*>(data);
    return 1;
}

}  // namespace

void AttachInstance(HSQUIRRELVM v, SQInteger idx, ClassData& type, void* object, std::shared_ptr<void> owner)
{
    auto record = std::make_unique<InstanceRecord>();
    record->object = object;
    record->type = &type;
    record->owner = std::move(owner);
    SQUserPointer previous = nullptr;
    sq_getinstanceup(v, idx, &previous, nullptr);
    // On failure the unique_ptr still owns the new record and frees it, and the previous record
    // stays attached.
    if (SQ_FAILED(sq_setinstanceup(v, idx, record.get())))
        return;
    sq_setreleasehook(v, idx, &ReleaseRecord);
    record.release();
    // The old record is freed only after the new one is set, so the instance never points at a
    // deleted record.
    delete static_cast<InstanceRecord*>(previous);
}

bool HasObject(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) != OT_INSTANCE)
        return false;
    SQUserPointer data = nullptr;
    return SQ_SUCCEEDED(sq_getinstanceup(v, idx, &data, nullptr)) && data != nullptr;
}

void PushInstance(HSQUIRRELVM v, ClassData& type, void* object, std::shared_ptr<void> owner)
{
    sq_pushobject(v, type.classObject);
    sq_createinstance(v, -1);
    sq_remove(v, -2);
    AttachInstance(v, -1, type, object, std::move(owner));
}

void* CastInstance(HSQUIRRELVM v, SQInteger idx, const ClassData& target, const InstanceRecord** record)
{
    if (sq_gettype(v, idx) != OT_INSTANCE)
        return nullptr;
    // The type tag check walks the instance's class chain, script subclasses included.
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &data, const_cast<ClassData*>(&target)))) {
        sq_reseterror(v);
        return nullptr;
    }
    if (!data)
        return nullptr;
    const auto* instance = static_cast<const InstanceRecord*>(data);
    void* object = instance->object;
    const ClassData* type = instance->type;
    // Example: a record made as Derived and cast to Base passes object through Derived's toBase,
    // then type becomes Base and the loop stops. A null toBase leaves the pointer unchanged.
    while (type && type != &target) {
        object = type->toBase ? type->toBase(object) : object;
        type = type->base;
    }
    if (!type)
        return nullptr;
    if (record)
        *record = instance;
    return object;
}

}  // namespace Sqrat::detail
