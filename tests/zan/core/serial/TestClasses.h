/*
 * Declares the classes the serialization tests load and save. Each is a BaseSerializable whose
 * Save and Load go through WritePropertyRecord and ReadPropertyRecord, and whose GetClassId
 * returns the static binder from ClassBinder. Loads accept only a non-null stream and version 1.
 * ForwardingStream serves the same bytes as a MemoryFileIO under a different IFileIO type, so
 * tests can run the reader both ways.
 */
#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/serial/Record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZanTest {

// The same bytes, but not a memory stream to the record reader: records go through its reads.
class ForwardingStream final : public Zan::IFileIO {
public:
    // Takes the bytes by value and moves them into the inner stream.
    explicit ForwardingStream(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
    bool Open(const char* path) override { return inner_.Open(path); }
    bool Read(void* buffer, int count) override { return inner_.Read(buffer, count); }
    bool Write(const void* buffer, int count) override { return inner_.Write(buffer, count); }
    std::int32_t Seek(std::int32_t offset, int origin) override { return inner_.Seek(offset, origin); }
    // Close does nothing, so the inner bytes stay readable; Flush likewise reports success without
    // doing any work.
    void Close() override {}
    bool QueryHandle(const std::type_info& type, void** out) override { return inner_.QueryHandle(type, out); }
    std::int64_t GetSize() override { return inner_.GetSize(); }
    bool Flush() override { return true; }
    std::int64_t Tell() override { return inner_.Tell(); }
    // Not part of IFileIO: only callers holding the concrete type can see the read position.
    std::size_t Position() const { return inner_.Position(); }

private:
    Zan::MemoryFileIO inner_;
};

// A class with one property of each of the six types.
class AllTypes : public Zan::BaseSerializable {
public:
    static Zan::Binder<AllTypes>& ClassBinder();
    static void DeclareProperties(Zan::TMemBinder<AllTypes>& properties);

    bool Save(Zan::IFileIO* stream) override { return stream && Zan::WritePropertyRecord(stream, this); }
    bool Load(Zan::IFileIO* stream, int version) override
    {
        return stream && version == 1 && Zan::ReadPropertyRecord(stream, this);
    }
    bool QueryType(const std::type_info& type, void** out) override
    {
        return Zan::QueryTypeOf<AllTypes, void>(this, type, out);
    }
    void Release() override { delete this; }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    // These defaults are what tests expect when a stored entry is skipped or a record is refused:
    // count 7, label "none", mask 0xA0A0A0A0.
    std::int32_t count = 7;
    float scale = 1.5f;
    bool shown = true;
    std::string label = "none";
    std::uint32_t mask = 0xA0A0A0A0u;
    std::int32_t offset = -3;
};

// Properties b and c, where files may hold a and b; and a pattern property "roll.x".
class Renamed : public Zan::BaseSerializable {
public:
    static Zan::Binder<Renamed>& ClassBinder();
    static void DeclareProperties(Zan::TMemBinder<Renamed>& properties);

    bool Save(Zan::IFileIO* stream) override { return stream && Zan::WritePropertyRecord(stream, this); }
    bool Load(Zan::IFileIO* stream, int version) override
    {
        return stream && version == 1 && Zan::ReadPropertyRecord(stream, this);
    }
    void Release() override { delete this; }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    // The defaults -1, -2, 0 and "untitled" mark properties that a record did not set.
    std::int32_t b = -1;
    std::int32_t c = -2;
    float rollX = 0.0f;
    std::string title = "untitled";
};

// A class registered under the layer's keys, for class-id lookups.
class LayerKeyed : public Zan::BaseSerializable {
public:
    static Zan::Binder<LayerKeyed>& ClassBinder();
    // Declares no properties, so its records carry no entries.
    static void DeclareProperties(Zan::TMemBinder<LayerKeyed>&) {}

    bool Save(Zan::IFileIO* stream) override { return stream && Zan::WritePropertyRecord(stream, this); }
    bool Load(Zan::IFileIO* stream, int version) override
    {
        return stream && version == 1 && Zan::ReadPropertyRecord(stream, this);
    }
    void Release() override { delete this; }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }
};

// Counts objects that loaders end, to see that a discarded object is disposed once.
class Counted : public Zan::BaseSerializable {
public:
    static Zan::Binder<Counted>& ClassBinder();
    static void DeclareProperties(Zan::TMemBinder<Counted>& properties);

    bool Save(Zan::IFileIO* stream) override { return stream && Zan::WritePropertyRecord(stream, this); }
    bool Load(Zan::IFileIO* stream, int version) override;
    void Release() override { delete this; }
    // Unlike Release, this counts the disposal before the object deletes itself; tests compare
    // disposed with the number of rejected objects.
    void Dispose() override
    {
        ++disposed;
        delete this;
    }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    // Shared by all Counted objects and all tests; each test resets it to 0 before counting.
    static inline int disposed = 0;
    std::int32_t value = 0;
    std::uint32_t tail = 0;
};

}  // namespace ZanTest
