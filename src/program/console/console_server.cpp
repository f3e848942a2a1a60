/*
 * Runs the web console on cpp-httplib. Start checks the address, the TLS files and the access
 * code, builds a server with a bounded worker pool and tight limits, binds, and only then fills in
 * the sessions, feed and hash and starts the listening thread. Each request passes Admit in the
 * pre-routing handler before Routes sends it to the JSON builders of api.h, to sign-in and
 * sign-out, or to the event stream. Stop marks stopping and closes the feed before it stops the
 * listener, and the destructor calls it.
 */
#include "program/console/console_server.h"

#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "program/console/access_code.h"
#include "program/console/api.h"
#include "program/console/feed.h"
#include "program/console/pages.h"
#include "program/listen_address.h"
#include "program/program.h"

namespace wxp::program::console {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCookieName = "wxpc";
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kCsrfHeader = "X-CSRF-Token";
constexpr std::size_t kBodyLimit = 64 * 1024;
constexpr std::size_t kWorkers = 8;
constexpr std::size_t kQueued = 16;
// Live streams hold a worker each; the rest stay for the pages' requests.
constexpr int kMaxStreams = 4;
// When the feed has nothing within this time the stream still writes a comment chunk, so an idle
// stream writes at least this often.
constexpr auto kStreamPing = 15s;

// The library's thread pool queues without end. This one runs a job on the accepting thread
// once its queue is full, so that the listener stops accepting until there is room again.
class BoundedPool final : public httplib::TaskQueue {
  public:
    BoundedPool(std::size_t threads, std::size_t queued) : limit_(queued) {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    // A job is queued only while fewer than limit_ wait; the lock is released before the notify. A
    // full queue runs the job here, on the accepting thread.
    void enqueue(std::function<void()> job) override {
        {
            std::unique_lock lock(mutex_);
            if (jobs_.size() < limit_) {
                jobs_.push_back(std::move(job));
                lock.unlock();
                ready_.notify_one();
                return;
            }
        }
        job();
    }
    // stopping_ is set under the lock so no worker can miss it between its check and its wait.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                // Empty only when stopping_: jobs queued before shutdown are still run, and each
                // worker leaves once none are left.
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Splits the Cookie header on ';', trims leading spaces and returns the value of the first part
// that begins with `name=`, e.g. "a=1; wxpc=abc" gives "abc". "wxpcx=1" does not match, as the
// character after the name must be '='. Empty when absent.
std::string CookieValue(const httplib::Request& req, std::string_view name) {
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

// Admit sets these on every response, refusals included: only same-origin script, style, images
// and connections, no framing, no referrer and no caching.
void SetSecurityHeaders(httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                   "connect-src 'self'; form-action 'self'; base-uri 'none'; "
                   "frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cache-Control", "no-store");
}

// Chosen from the leading signature bytes of PNG, JPEG and GIF; anything else goes out as
// octet-stream.
std::string PictureType(const std::string& bytes) {
    if (bytes.starts_with("\x89PNG")) return "image/png";
    if (bytes.starts_with("\xFF\xD8")) return "image/jpeg";
    if (bytes.starts_with("GIF8")) return "image/gif";
    return "application/octet-stream";
}

// True only when stat works and no group or other permission bit is set: 0600 and 0400 pass, 0640
// fails.
bool KeyIsPrivate(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) == 0;
}

}  // namespace

struct ConsoleServer::Impl {
    explicit Impl(Program& p) : program(p) {}

    // Whether the request may go on to its route; otherwise `res` holds the refusal.
    bool Admit(const httplib::Request& req, httplib::Response& res) {
        SetSecurityHeaders(res);
        const bool reading = req.method == "GET" || req.method == "HEAD";
        // "/" is open because the route itself picks the app or the login page by session.
        if (reading && (req.path == "/" || req.path == "/app.js" || req.path == "/app.css"))
            return true;
        if (req.method == "POST" && req.path == "/login") return true;
        const auto csrf = sessions->CsrfOf(CookieValue(req, kCookieName));
        if (!csrf) {
            res.status = 401;
            res.set_content(R"({"error":"请先登录"})", kJsonType);
            return false;
        }
        // Every method but GET and HEAD, logout and each /api POST included, must send the
        // session's token in X-CSRF-Token.
        if (!reading && !SameSecret(req.get_header_value(kCsrfHeader), *csrf)) {
            res.status = 403;
            res.set_content(R"({"error":"缺少或错误的 CSRF 令牌"})", kJsonType);
            return false;
        }
        return true;
    }

    void SignIn(const httplib::Request& req, httplib::Response& res) {
        const std::string& from = req.remote_addr;
        // A limited address gets 429 before the code is looked at, so it costs no hashing; the
        // notice's true marks this case.
        if (sessions->Limited(from)) {
            program.Model().notices.Publish(domain::notice::ConsoleSignInRefused{from, true});
            res.status = 429;
            res.set_content(LoginPage("尝试次数过多，请一分钟后再试"), "text/html; charset=utf-8");
            return;
        }
        const std::string code = req.has_param("code") ? req.get_param_value("code") : "";
        // A code over 256 characters counts as a failure without being hashed.
        if (code.size() > 256 || !CheckAccessCode(code, hash)) {
            sessions->NoteFailure(from);
            program.Model().notices.Publish(domain::notice::ConsoleSignInRefused{from, false});
            res.status = 401;
            res.set_content(LoginPage("访问码错误"), "text/html; charset=utf-8");
            return;
        }
        const auto opened = sessions->Open();
        if (!opened) {
            res.status = 500;
            return;
        }
        std::string cookie = std::string(kCookieName) + "=" + opened->id +
                             "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                             std::to_string(limits.lifetime.count());
        if (tls) cookie += "; Secure";
        res.set_header("Set-Cookie", cookie);
        // 303 makes the browser GET "/", which now sees the new cookie and serves the app.
        res.set_redirect("/", 303);
    }

    // Answers with an expired cookie of the same attributes so the browser drops it, whether or
    // not the cookie named a session.
    void SignOut(const httplib::Request& req, httplib::Response& res) {
        sessions->Close(CookieValue(req, kCookieName));
        res.set_header("Set-Cookie", std::string(kCookieName) +
                                         "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0" +
                                         (tls ? "; Secure" : ""));
        res.set_content(R"({"ok":true})", kJsonType);
    }

    void Stream(const httplib::Request& req, httplib::Response& res) {
        // fetch_add returns the count before this stream, so with 4 open the next sees 4, undoes
        // its add and gets 503; the done callback frees each slot that was kept.
        if (streams.fetch_add(1) >= kMaxStreams) {
            streams.fetch_sub(1);
            res.status = 503;
            res.set_content(R"({"error":"实时连接过多"})", kJsonType);
            return;
        }
        std::uint64_t last = 0;
        // A reconnecting EventSource sends the last id it saw, so the stream resumes after it;
        // text stoull cannot read starts from 0.
        if (req.has_header("Last-Event-ID")) {
            try {
                last = std::stoull(req.get_header_value("Last-Event-ID"));
            } catch (const std::exception&) {
                last = 0;
            }
        }
        const std::string sessionId = CookieValue(req, kCookieName);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, sessionId, last](std::size_t, httplib::DataSink& sink) mutable {
                // Checked on every chunk, so Stop, sign-out or expiry ends the stream at its next
                // wake-up; false ends the response.
                if (stopping || !sessions->Valid(sessionId)) return false;
                const std::vector<Feed::Item> items = feed->After(last, kStreamPing);
                if (stopping) return false;
                // A line starting with ':' is an event-stream comment the browser ignores; it is
                // written when the wait gave nothing.
                std::string out = items.empty() ? ": -\n\n" : "";
                for (const Feed::Item& item : items) {
                    out += "id: " + std::to_string(item.id) + "\ndata: " + item.json + "\n\n";
                    last = item.id;
                }
                return sink.write(out.data(), out.size());
            },
            [this](bool) { streams.fetch_sub(1); });
    }

    void Routes(httplib::Server& server) {
        server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            const bool signedIn = sessions->Valid(CookieValue(req, kCookieName));
            res.set_content(signedIn ? std::string(kAppPage) : LoginPage(""),
                            "text/html; charset=utf-8");
        });
        server.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kAppScript), "text/javascript; charset=utf-8");
        });
        server.Get("/app.css", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kAppStyle), "text/css; charset=utf-8");
        });
        server.Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
            SignIn(req, res);
        });
        server.Post("/logout", [this](const httplib::Request& req, httplib::Response& res) {
            SignOut(req, res);
        });
        // Gives the page its CSRF token; value_or covers a session that ended after Admit checked
        // it.
        server.Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
            const auto csrf = sessions->CsrfOf(CookieValue(req, kCookieName));
            res.set_content(R"({"csrf":")" + csrf.value_or("") + R"("})", kJsonType);
        });
        server.Get("/api/overview", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(OverviewJson(program, *feed), kJsonType);
        });
        server.Get("/api/picture", [this](const httplib::Request&, httplib::Response& res) {
            const std::string picture = program.Model().account.Picture();
            if (picture.empty()) {
                res.status = 404;
                return;
            }
            res.set_content(picture, PictureType(picture));
        });
        server.Get("/api/flows", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(FlowsJson(program), kJsonType);
        });
        server.Get("/api/broadcast", [this](const httplib::Request& req, httplib::Response& res) {
            const auto list = ListNamed(req.get_param_value("list"));
            if (!list) {
                res.status = 404;
                return;
            }
            res.set_content(BroadcastJson(program, *feed, *list), kJsonType);
        });
        server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
            Stream(req, res);
        });
        server.Post(R"(/api/(work|flows|answering|contents|ticks|settings))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        const Reply reply = Act(program, req.matches[1].str(), req.body);
                        res.status = reply.status;
                        res.set_content(reply.json, kJsonType);
                    });
    }

    Program& program;
    SessionLimits limits;
    std::unique_ptr<Sessions> sessions;
    std::unique_ptr<Feed> feed;
    std::string hash;
    bool tls = false;
    std::atomic<bool> stopping{false};
    std::atomic<int> streams{0};
    // Set by the listening thread once listen_after_bind returns; Stop waits on it.
    std::atomic<bool> listenEnded{false};
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
};

ConsoleServer::ConsoleServer(Program& program) : impl_(std::make_unique<Impl>(program)) {}

// Stop joins the listening thread, which holds a reference to Impl, before impl_ is destroyed.
ConsoleServer::~ConsoleServer() {
    Stop();
}

void ConsoleServer::Stop() {
    Impl& d = *impl_;
    d.stopping = true;
    if (d.feed) d.feed->Close();
    // With no thread to join, never started or already joined, Stop does nothing more, so calling
    // it twice is harmless.
    if (!d.thread.joinable()) return;
    // A stop asked before the listening thread has begun would be lost: ask until it ends.
    while (!d.listenEnded) {
        d.server->stop();
        std::this_thread::sleep_for(1ms);
    }
    d.thread.join();
}

int ConsoleServer::Port() const {
    return impl_->port;
}

bool ConsoleServer::Start(const Setup& setup, Started& started, std::string& error) {
    Impl& d = *impl_;
    // d.server is kept after Stop, so a second Start is refused even then.
    if (d.server) {
        error = "已在运行";
        return false;
    }
    const ListenAddress listen = ParseListenAddress(setup.address);
    if (listen.port < 0 || listen.host.empty()) {
        error = "地址应写作 主机:端口，而不是“" + setup.address + "”";
        return false;
    }
    const bool tls = !setup.certFile.empty() || !setup.keyFile.empty();
    if (tls && (setup.certFile.empty() || setup.keyFile.empty())) {
        error = "[console] Cert= 和 Key= 须同时给出";
        return false;
    }
    if (!tls && !IsLoopbackHost(listen.host)) {
        error = setup.address +
                " 可从其他机器访问，须用 TLS：在 [console] 中给出 Cert= 和 Key=；或者监听 "
                "127.0.0.1（经反向代理或 SSH 隧道访问）";
        return false;
    }
    if (tls && !KeyIsPrivate(setup.keyFile)) {
        error = "私钥文件 " + setup.keyFile + " 不存在或他人可读（应为 0600）";
        return false;
    }

    // newCode skips the kept hash so a new code replaces it; when a kept one is used, code stays
    // empty and Started.code says no code was made.
    std::string hash = setup.newCode ? "" : ReadAccessHash(d.program.DataDir());
    std::string code;
    if (hash.empty()) {
        code = MakeAccessCode();
        hash = code.empty() ? "" : HashAccessCode(code);
        if (hash.empty() || !WriteAccessHash(d.program.DataDir(), hash)) {
            error = "无法生成或保存访问码";
            return false;
        }
    }

    std::unique_ptr<httplib::Server> server;
    if (tls) {
        auto secure =
            std::make_unique<httplib::SSLServer>(setup.certFile.c_str(), setup.keyFile.c_str());
        if (!secure->is_valid()) {
            error = "证书或私钥无法读取：" + setup.certFile + "，" + setup.keyFile;
            return false;
        }
        server = std::move(secure);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // httplib takes its task queue from this factory, so BoundedPool replaces the library's
    // unbounded pool.
    server->new_task_queue = [] { return new BoundedPool(kWorkers, kQueued); };
    server->set_payload_max_length(kBodyLimit);
    // Read and write timeouts of 5 s, a 5 s keep-alive and at most 50 requests per connection
    // bound how long one client holds a worker.
    server->set_read_timeout(5, 0);
    server->set_write_timeout(5, 0);
    server->set_keep_alive_timeout(5);
    server->set_keep_alive_max_count(50);
    server->set_tcp_nodelay(true);
    server->set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
        return d.Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                 : httplib::Server::HandlerResponse::Handled;
    });
    d.Routes(*server);

    int port = listen.port;
    // Port 0 lets the system choose and bind_to_any_port returns the chosen port; a failure of
    // either bind leaves port at or below 0.
    if (port == 0) {
        port = server->bind_to_any_port(listen.host);
    } else if (!server->bind_to_port(listen.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        error = "无法监听 " + setup.address;
        return false;
    }
    d.limits = setup.limits;
    d.sessions = std::make_unique<Sessions>(d.program.GetClock(), setup.limits);
    d.feed = std::make_unique<Feed>(d.program);
    d.hash = std::move(hash);
    d.tls = tls;
    d.port = port;
    d.server = std::move(server);
    d.thread = std::thread([&d] {
        d.server->listen_after_bind();
        d.listenEnded = true;
    });

    const bool v6 = listen.host.find(':') != std::string::npos;
    started.url = std::string(tls ? "https" : "http") + "://" +
                  (v6 ? "[" + listen.host + "]" : listen.host) + ":" + std::to_string(port);
    started.code = std::move(code);
    return true;
}

}  // namespace wxp::program::console
