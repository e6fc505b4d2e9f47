/*
 * Loads one module file and reports on it: first its type record, then the slots of a channel it
 * creates. RunInfo drives the sequence and stops at the first step that fails, with a message on
 * the error stream and kFailure. Registry and FieldText turn identifiers and fixed-size fields
 * into text for both halves of the report.
 */
#include <cstring>
#include <exception>

#include "cli/Commands.h"
#include "cli/Plugins.h"
#include "lattice/Guid.h"
#include "writers/Text.h"

namespace cli {

namespace {

// The host's name for a channel-type identifier it knows, or null.
const char* HostTypeName(const Guid& id) {
    if (id == ChannelTypeIds::Value)
        return "Value";
    if (id == ChannelTypeIds::Text)
        return "Text";
    if (id == ChannelTypeIds::ValueVector)
        return "Value Vector";
    if (id == ChannelTypeIds::Matrix)
        return "Matrix";
    if (id == ChannelTypeIds::Buffer)
        return "Buffer";
    if (id == ChannelTypeIds::AnyType)
        return "any type";
    if (id == ChannelTypeIds::None)
        return "none";
    return nullptr;
}

// Appends the host's name in parentheses when HostTypeName knows the identifier; an unknown one is
// shown as the bare GUID text.
std::string Registry(const Guid& id) {
    char text[lattice::kGuidTextSize];
    lattice::FormatGuid(id, text);
    std::string shown = text;
    if (const char* name = HostTypeName(id))
        shown = shown + " (" + name + ")";
    return shown;
}

// A fixed text field shown in quotes, read only within the field.
std::string FieldText(const char* field, std::size_t size) {
    std::string shown;
    // strnlen stops at the field's size, so a field filled to its last byte without a NUL gives
    // the full size as its length and is not read past its end.
    writers::AppendQuoted(shown, field, strnlen(field, size));
    return shown;
}

void PrintSlots(Orb_Channel& channel, std::FILE* out) {
    std::fprintf(out, "slots       %d\n", channel.GetSlotCount());
    for (int i = 0; i < channel.GetSlotCount(); ++i) {
        const ChildCreation* slot = channel.GetSlotRecord(i);
        // A slot without a record still gets its own line, so the printed numbers stay equal to
        // the slot indexes.
        if (slot == nullptr) {
            std::fprintf(out, "  slot %d: not declared\n", i);
            continue;
        }
        // The type name is the module's own word; for the any-type identifier it can be
        // anything, so the line says what the slot takes in words too.
        std::fprintf(out, "  slot %d: position %d, type %s %s, option %d, description %s%s\n", i,
                     slot->position, FieldText(slot->typeName, sizeof slot->typeName).c_str(),
                     Registry(slot->typeId).c_str(), slot->slotOption,
                     FieldText(slot->description, sizeof slot->description).c_str(),
                     slot->typeId == ChannelTypeIds::AnyType ? ", takes a child of any type" : "");
    }
}

} // namespace

int RunInfo(const std::string& moduleFile, std::FILE* out, std::FILE* err) {
    std::string error;
    std::unique_ptr<lattice::Module> module = LoadModuleFile(moduleFile, error);
    if (module == nullptr) {
        std::fprintf(err, "lattice info: %s\n", error.c_str());
        return kFailure;
    }
    const ChannelType* record = module->GetType();
    if (record == nullptr) {
        std::fprintf(err, "lattice info: %s gives no type record\n", module->Path().c_str());
        return kFailure;
    }
    std::fprintf(out, "module      %s\n", module->Path().c_str());
    std::fprintf(out, "typeName    %s\n",
                 FieldText(record->typeName, sizeof record->typeName).c_str());
    std::fprintf(out, "typeId      %s\n", Registry(record->typeId).c_str());
    std::fprintf(out, "baseTypeId  %s\n", Registry(record->baseTypeId).c_str());
    // The casts make each word match %ld whatever integer type the record declares.
    std::fprintf(out, "typeWords   %ld %ld %ld %ld %ld\n", static_cast<long>(record->typeWord1),
                 static_cast<long>(record->typeWord2), static_cast<long>(record->typeWord3),
                 static_cast<long>(record->typeWord4), static_cast<long>(record->typeWord5));
    // CreateChannel runs the module's own code; flushing first keeps the record lines visible even
    // if the process dies in there.
    std::fflush(out);

    Orb_Channel* channel = nullptr;
    try {
        channel = module->CreateChannel();
    } catch (const std::exception& failure) {
        std::fprintf(err, "lattice info: the module's channel is unusable: %s\n", failure.what());
        return kFailure;
    }
    if (channel == nullptr) {
        std::fprintf(err, "lattice info: %s made no channel (InitDLL gave null)\n",
                     module->Path().c_str());
        return kFailure;
    }
    PrintSlots(*channel, out);
    std::fflush(out);
    // This function owns the channel. It is deleted while `module` still holds the library,
    // because the local pointer lets go only on return.
    delete channel;
    return kSuccess;
}

} // namespace cli
