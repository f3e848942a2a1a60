#pragma once

#include <memory>
#include <string>

#include "program/console/sessions.h"

namespace wxp::program {
class Program;
}

namespace wxp::program::console {

// The web console: the same model the window and the terminal show, served to a browser that
// signed in with the access code. Pages and script are compiled in (pages.h); every value
// goes out as JSON and is put into the page as text.
//
// Guarded like a password vault rather than a metrics page: an access code on every address
// (kept as a slow hash), sessions in an HttpOnly, SameSite=Strict cookie (Secure under TLS) that
// expire, a CSRF token on every change (403 without), no change by GET, failed sign-ins limited
// per address and each said as a notice, TLS required off loopback, a Content-Security-Policy
// without inline script. Heads, bodies, time per request and workers are bounded; when every
// worker is busy and the short queue is full, the accepting thread serves the next connection
// itself, so no more are accepted until one ends (the kernel's backlog holds the rest).
//
// Owns its threads; the destructor stops serving and joins them. The program must outlive it.
class ConsoleServer {
  public:
    struct Setup {
        std::string address;   // "127.0.0.1:8765"; port 0 picks a free one
        std::string certFile;  // PEM; both or neither
        std::string keyFile;
        bool newCode = false;  // make a new access code even when one is kept
        SessionLimits limits;
    };
    struct Started {
        std::string url;   // "http://127.0.0.1:8765"
        std::string code;  // the access code when one was made now, else empty
    };

    explicit ConsoleServer(Program& program);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Serves from now on; false, with the reason in `error` (in the notices' language), when the
    // address cannot be read or bound, is not loopback and has no certificate and key, or the
    // access code cannot be made or kept.
    bool Start(const Setup& setup, Started& started, std::string& error);
    // Stops taking requests and ends the live streams; the destructor does it too.
    void Stop();
    int Port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace wxp::program::console
