#include "frame/TypeRecord.h"

#include <cstring>

#include "frame/Text.h"

namespace frame {

ChannelType* FillTypeRecord(ChannelType& record, const char* typeName, const Guid& typeId) {
    std::memset(record.typeName, 0, sizeof record.typeName);
    // At most 78 characters and the NUL; the last byte of the field always stays 0.
    CopyWholeText(record.typeName, sizeof record.typeName - 1, typeName);
    record.typeId = typeId;
    record.baseTypeId = ChannelTypeIds::Value;
    record.typeWord3 = 1;
    record.typeWord5 = 0;
    return &record;
}

} // namespace frame
