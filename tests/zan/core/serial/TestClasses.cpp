/*
 * Defines the binders of the test classes and the properties each one declares. Each ClassBinder
 * returns a function-local static, built on its first call under the class's registered name.
 * DeclareProperties adds the members in the order that becomes the property table's order.
 * Counted::Load reads its record and then a required u32 of class data.
 */
#include "tests/zan/core/serial/TestClasses.h"

namespace ZanTest {

Zan::Binder<AllTypes>& AllTypes::ClassBinder()
{
    static Zan::Binder<AllTypes> binder("TestAllTypes", nullptr);
    return binder;
}

void AllTypes::DeclareProperties(Zan::TMemBinder<AllTypes>& properties)
{
    // The order of the six adds matches AllTypesRecord in PropertyBlockTest, which the byte
    // comparisons depend on.
    properties.AddProperty<int>("count", &AllTypes::count);
    properties.AddProperty<float>("scale", &AllTypes::scale);
    properties.AddProperty<bool>("shown", &AllTypes::shown);
    properties.AddProperty<std::string>("label", &AllTypes::label);
    properties.AddProperty<Zan::ULong>("mask", &AllTypes::mask);
    properties.AddProperty<Zan::Long>("offset", &AllTypes::offset);
}

Zan::Binder<Renamed>& Renamed::ClassBinder()
{
    static Zan::Binder<Renamed> binder("TestRenamed", nullptr);
    return binder;
}

void Renamed::DeclareProperties(Zan::TMemBinder<Renamed>& properties)
{
    properties.AddProperty<int>("b", &Renamed::b);
    properties.AddProperty<int>("c", &Renamed::c);
    // Stored records may name this property "roll_x", as PropertyBlockTest's reader cases expect.
    properties.AddProperty<float>("roll.x", &Renamed::rollX);
    properties.AddProperty<std::string>("title", &Renamed::title);
}

Zan::Binder<LayerKeyed>& LayerKeyed::ClassBinder()
{
    static Zan::Binder<LayerKeyed> binder("Layer", ".?AVCZanLayer@@");
    return binder;
}

Zan::Binder<Counted>& Counted::ClassBinder()
{
    static Zan::Binder<Counted> binder("TestCounted", nullptr);
    return binder;
}

void Counted::DeclareProperties(Zan::TMemBinder<Counted>& properties)
{
    properties.AddProperty<int>("value", &Counted::value);
}

// The class data is one u32 that must be present.
bool Counted::Load(Zan::IFileIO* stream, int version)
{
    // A record that reads correctly but lacks the 4 tail bytes still fails, which RecordTest uses
    // to make a load fail.
    if (!stream || version != 1 || !Zan::ReadPropertyRecord(stream, this))
        return false;
    return Zan::ReadU32(stream, tail);
}

}  // namespace ZanTest
