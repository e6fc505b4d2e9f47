#pragma once

#include <cstdint>
#include <cstdio>

#include "lattice/LatticeApi.h"

class Engine;

namespace lattice {

enum class Sink { Diagnostic, Notice };

// One call of a message sink, as an observer sees it. The texts are borrowed for the duration of
// the call only.
struct SinkMessage {
    enum class Form { Text, TextNumber, TextText };
    Sink sink;
    Form form;
    const char* text;
    std::int32_t number; // meaningful in the TextNumber form
    const char* second;  // meaningful in the TextText form
};

// Receives every sink call of an Engine, in call order across both sinks.
class LATTICE_API SinkObserver {
public:
    virtual ~SinkObserver();
    virtual void OnMessage(const SinkMessage& message) = 0;
};

} // namespace lattice

// One of the Engine's message sinks: shows a text, optionally followed by a number or a text.
class LATTICE_API ShowDebugMessage {
public:
    ShowDebugMessage(Engine& engine, lattice::Sink sink);
    ShowDebugMessage(const ShowDebugMessage&) = delete;
    ShowDebugMessage& operator=(const ShowDebugMessage&) = delete;

    void operator()(const char* text) const;
    void operator()(const char* text, std::int32_t number) const;
    void operator()(const char* text, const char* second) const;

private:
    void Deliver(const lattice::SinkMessage& message) const;

    Engine& engine;
    lattice::Sink sink;
};

// The host's engine as the plug-ins see it: the two message sinks. By default each call prints one
// line, marked by its sink, to the echo stream (standard error unless set otherwise).
class LATTICE_API Engine {
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    ShowDebugMessage DiagnosticSink;
    ShowDebugMessage NoticeSink;

    // The observer sees every message, after it is echoed; null removes it. Not owned.
    void SetObserver(lattice::SinkObserver* observer) { this->observer = observer; }
    // Where messages are printed; null prints nothing. Not owned.
    void SetEcho(std::FILE* stream) { echo = stream; }

    // The engine that new channels attach to. The default one lives as long as the process.
    static Engine& Current();
    // Makes engine the one that channels constructed from now on attach to; null restores the
    // default. Not owned: it must outlive every channel attached to it.
    static void SetCurrent(Engine* engine);

private:
    friend class ShowDebugMessage;
    lattice::SinkObserver* observer = nullptr;
    std::FILE* echo;
};
