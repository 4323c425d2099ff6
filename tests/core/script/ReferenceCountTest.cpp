#include "core/script/ReferenceCount.h"

#include <squirrel.h>

#include <gtest/gtest.h>

namespace {

// Guards the mirror of the packaged Squirrel's object head against counts known from the API.
TEST(ReferenceCount, MatchesKnownCounts)
{
    HSQUIRRELVM vm = sq_open(1024);
    sq_newtable(vm);
    HSQOBJECT table;
    sq_getstackobj(vm, -1, &table);
    EXPECT_EQ(Orrery::ReadReferenceCount(table), 1u);  // the stack slot

    sq_newarray(vm, 0);
    for (int i = 0; i < 3; ++i) {
        sq_push(vm, -2);
        sq_arrayappend(vm, -2);
    }
    EXPECT_EQ(Orrery::ReadReferenceCount(table), 4u);  // the stack slot and three elements
    sq_pop(vm, 1);
    EXPECT_EQ(Orrery::ReadReferenceCount(table), 1u);  // the array is gone

    sq_addref(vm, &table);
    sq_pop(vm, 1);
    EXPECT_EQ(Orrery::ReadReferenceCount(table), 1u);  // the added reference
    EXPECT_TRUE(sq_release(vm, &table));

    HSQOBJECT number;
    sq_pushinteger(vm, 5);
    sq_getstackobj(vm, -1, &number);
    EXPECT_EQ(Orrery::ReadReferenceCount(number), 0u);
    sq_pop(vm, 1);
    sq_close(vm);
}

}  // namespace
