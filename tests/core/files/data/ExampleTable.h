#pragma once

// The table with an integer and string keys, a bool, a float, a short string, an empty array,
// a two-element array and a nested table, and how it prints once loaded back.
inline constexpr char kExampleTable[] =
    "{ [7] = true, name = 2.5, text = \"slime\", none = [], pair = [1, \"two\"], inner = { hp = 10 } }";
inline constexpr char kExampleDump[] =
    "{\"inner\"={\"hp\"=10},\"name\"=2.5f,\"none\"=[],\"pair\"=[1,\"two\"],\"text\"=\"slime\",7=true}";
