#pragma once

#include "zan/core/serial/SerialClass.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Zan {

// A begin time, a length, a list of integer pairs and an index, stored with a layer; the
// library only loads, saves and clones it. Game thread only.
class TimeLine : public SerialClass<TimeLine, BaseSerializable> {
public:
    static constexpr const char* kClassKey = "TimeLine";
    static constexpr const char* kLegacyKey = ".?AVCZanTimeLine@@";
    static void DeclareProperties(TMemBinder<TimeLine>& properties);

    bool Save(IFileIO* stream) override;
    // Entries read are appended to those already held.
    bool Load(IFileIO* stream, int version) override;
    virtual TimeLine* Clone();

    int beginTime = 0;
    int timeLength = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;
    int keyIndex = 0;
};

}  // namespace Zan
