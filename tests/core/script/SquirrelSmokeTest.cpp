/*
 * Opens a bare Squirrel machine, then compiles and calls "return 1+1" with the root table as this
 * and reads back 2. It also checks that SQInteger is 8 bytes.
 */
#include <squirrel.h>
#include <sqstdaux.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(SquirrelSmoke, CompilesAndRunsAnExpression)
{
    HSQUIRRELVM vm = sq_open(1024);
    ASSERT_NE(vm, nullptr);
    const char* source = "return 1+1";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, source, static_cast<SQInteger>(std::strlen(source)), "smoke", SQTrue)));
    sq_pushroottable(vm);
    // One argument, the root table, with the return value pushed so sq_getinteger reads it at -1.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue)));
    SQInteger result = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(vm, -1, &result)));
    EXPECT_EQ(result, 2);
    // The packaged build is 64-bit: integers hold more than 32 bits.
    EXPECT_EQ(sizeof(SQInteger), 8u);
    sq_close(vm);
}
