/*
 * Turns calls on an engine's two sinks into messages: each call operator packs its arguments into
 * a SinkMessage, and Deliver prints that to the echo stream before passing it to the observer.
 * Both sinks read these targets from their engine at each call, so a changed target applies from
 * the next message.
 */
#include "lattice/Engine.h"

namespace lattice {
SinkObserver::~SinkObserver() = default;
} // namespace lattice

namespace {
Engine* currentEngine = nullptr;

// Null must not reach printf's %s, which is undefined; the observer still gets the null itself.
const char* Shown(const char* text) {
    return text != nullptr ? text : "(null)";
}
} // namespace

ShowDebugMessage::ShowDebugMessage(Engine& engine, lattice::Sink sink)
    : engine(engine), sink(sink) {}

void ShowDebugMessage::operator()(const char* text) const {
    Deliver({sink, lattice::SinkMessage::Form::Text, text, 0, nullptr});
}

void ShowDebugMessage::operator()(const char* text, std::int32_t number) const {
    Deliver({sink, lattice::SinkMessage::Form::TextNumber, text, number, nullptr});
}

void ShowDebugMessage::operator()(const char* text, const char* second) const {
    Deliver({sink, lattice::SinkMessage::Form::TextText, text, 0, second});
}

void ShowDebugMessage::Deliver(const lattice::SinkMessage& message) const {
    if (std::FILE* out = engine.echo) {
        const char* mark = sink == lattice::Sink::Diagnostic ? "[diagnostic] " : "[notice] ";
        switch (message.form) {
        case lattice::SinkMessage::Form::Text:
            std::fprintf(out, "%s%s\n", mark, Shown(message.text));
            break;
        case lattice::SinkMessage::Form::TextNumber:
            // No separator is added: "Count " with 5 on the notice sink prints "[notice] Count 5".
            // The cast makes the argument match %ld.
            std::fprintf(out, "%s%s%ld\n", mark, Shown(message.text),
                         static_cast<long>(message.number));
            break;
        case lattice::SinkMessage::Form::TextText:
            std::fprintf(out, "%s%s%s\n", mark, Shown(message.text), Shown(message.second));
            break;
        }
    }
    if (engine.observer != nullptr)
        engine.observer->OnMessage(message);
}

// The sinks only bind a reference here, so the engine may still be unfinished.
Engine::Engine()
    : DiagnosticSink(*this, lattice::Sink::Diagnostic), NoticeSink(*this, lattice::Sink::Notice),
      echo(stderr) {}

Engine& Engine::Current() {
    static Engine defaultEngine;
    return currentEngine != nullptr ? *currentEngine : defaultEngine;
}

void Engine::SetCurrent(Engine* engine) {
    currentEngine = engine;
}
