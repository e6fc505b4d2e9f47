/*
 * Turns the engine's sink calls into values that tests can keep, compare and print. OnMessage
 * appends to one list for both sinks, and Of filters it; the Diagnostic and Notice builders
 * produce the expected values through Make. Comparison and printing both use number and second
 * only when the form carries them.
 */
#include "SinkRecorder.h"

#include <utility>

namespace testing_support {

using Form = lattice::SinkMessage::Form;

bool Message::operator==(const Message& other) const {
    if (sink != other.sink || form != other.form || text != other.text)
        return false;
    // A number left over in a message of another form is ignored: a Text message holding 7 still
    // equals Diagnostic with the same text, whose number is 0.
    if (form == Form::TextNumber)
        return number == other.number;
    if (form == Form::TextText)
        return second == other.second;
    return true;
}

// GoogleTest prints values through this operator, so a failed expectation reads like the builder
// call, for example Notice("size", 3).
std::ostream& operator<<(std::ostream& out, const Message& message) {
    out << (message.sink == lattice::Sink::Diagnostic ? "Diagnostic(\"" : "Notice(\"")
        << message.text << '"';
    if (message.form == Form::TextNumber)
        out << ", " << message.number;
    if (message.form == Form::TextText)
        out << ", \"" << message.second << '"';
    return out << ')';
}

namespace {
Message Make(lattice::Sink sink, Form form, std::string text, std::int32_t number = 0,
             std::string second = {}) {
    return Message{sink, form, std::move(text), number, std::move(second)};
}
} // namespace

Message Diagnostic(std::string text) {
    return Make(lattice::Sink::Diagnostic, Form::Text, std::move(text));
}
Message Diagnostic(std::string text, std::int32_t number) {
    return Make(lattice::Sink::Diagnostic, Form::TextNumber, std::move(text), number);
}
Message Diagnostic(std::string text, std::string second) {
    return Make(lattice::Sink::Diagnostic, Form::TextText, std::move(text), 0, std::move(second));
}
Message Notice(std::string text) {
    return Make(lattice::Sink::Notice, Form::Text, std::move(text));
}
Message Notice(std::string text, std::int32_t number) {
    return Make(lattice::Sink::Notice, Form::TextNumber, std::move(text), number);
}
Message Notice(std::string text, std::string second) {
    return Make(lattice::Sink::Notice, Form::TextText, std::move(text), 0, std::move(second));
}

void SinkRecorder::OnMessage(const lattice::SinkMessage& message) {
    // A std::string cannot be built from a null pointer, so a null text is stored as empty and
    // afterwards compares equal to an empty one.
    messages.push_back(Message{message.sink, message.form, message.text ? message.text : "",
                               message.number, message.second ? message.second : ""});
}

// Returns copies in recorded order, so the result stays valid after Clear or further messages.
std::vector<Message> SinkRecorder::Of(lattice::Sink sink) const {
    std::vector<Message> selected;
    for (const Message& message : messages)
        if (message.sink == sink)
            selected.push_back(message);
    return selected;
}

} // namespace testing_support
