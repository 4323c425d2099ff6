#include "tests/fuzz/seeds/SeedFolder.h"

#include "tools/bytewriter/ByteWriter.h"

namespace Seeds {

void SeedFolder::Write(const std::string& name, const Bytes& bytes)
{
    if (!Fixture::WriteFile(path_ + "/" + name, bytes))
        ok_ = false;
    ++count_;
}

void SeedFolder::Write(const std::string& name, const Bytes& prefix, const Bytes& bytes)
{
    Bytes joined = prefix;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    Write(name, joined);
}

}  // namespace Seeds
