// SPDX-License-Identifier: GPL-3.0-or-later
// A router's call monitor on 127.0.0.1 that times how soon a window shows a call as
// answered: from just before its CONNECT line is written to the socket to the moment the
// X server holds the new picture of the Start button (damage reported on the window, the
// button's pixels no longer those of the idle button).
//
//   callwatch --port N --window ID --rect X,Y,W,H [--rounds N] [--idle-ms N]
//
// Listens on 127.0.0.1:N, waits (up to 30 s) for one connection, then
// plays N calls: CALL, a pause, CONNECT (timed), a pause, DISCONNECT, a pause. Prints one
// line a round, "connect_ms=..", and at the end "median_ms=.. min_ms=.. max_ms=..". Then it
// keeps the connection open without a word for --idle-ms (default 0) and prints "idle".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "callwatch: %s\n", what);
    std::exit(1);
}

std::string routerNow() {
    char buf[32];
    const time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    strftime(buf, sizeof buf, "%d.%m.%y %H:%M:%S", &local);
    return buf;
}

void sendLine(int fd, const std::string& event) {
    const std::string line = routerNow() + ";" + event + "\r\n";
    if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
        die("cannot write to the program");
}

struct Watch {
    Display* dpy = nullptr;
    Window win = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int damageEvent = 0;

    std::vector<unsigned long> pixels() const {
        XImage* img = XGetImage(dpy, win, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!img)
            die("cannot read the window's pixels");
        std::vector<unsigned long> out;
        out.reserve(size_t(w) * size_t(h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                out.push_back(XGetPixel(img, i, j));
        XDestroyImage(img);
        return out;
    }
    bool touchesRect(const XDamageNotifyEvent& e) const {
        const XRectangle& a = e.area;
        return a.x < x + w && a.x + a.width > x && a.y < y + h && a.y + a.height > y;
    }
    void drain() const {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
    }
    // Waits for damage on the button after which its pixels differ from (or, with same,
    // equal) ref. Returns the time, or -1 after timeoutMs.
    double awaitPixels(const std::vector<unsigned long>& ref, bool same, double timeoutMs) const {
        const double deadline = nowMs() + timeoutMs;
        const int xfd = ConnectionNumber(dpy);
        while (true) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type != damageEvent + XDamageNotify)
                    continue;
                if (!touchesRect(*reinterpret_cast<XDamageNotifyEvent*>(&ev)))
                    continue;
                const double at = nowMs();
                if ((pixels() == ref) == same)
                    return at;
            }
            const double left = deadline - nowMs();
            if (left <= 0)
                return -1;
            pollfd p{xfd, POLLIN, 0};
            poll(&p, 1, int(left) + 1);
        }
    }
};

void pauseMs(const Watch& watch, int ms) {
    usleep(useconds_t(ms) * 1000);
    watch.drain();
}

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    Window win = 0;
    int rounds = 21, idleMs = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--port")
            port = std::atoi(argv[i + 1]);
        else if (a == "--window")
            win = Window(std::strtoul(argv[i + 1], nullptr, 0));
        else if (a == "--rect")
            std::sscanf(argv[i + 1], "%d,%d,%d,%d", &rx, &ry, &rw, &rh);
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--idle-ms")
            idleMs = std::atoi(argv[i + 1]);
        else
            die("usage: callwatch --port N --window ID --rect X,Y,W,H [--rounds N] "
                "[--idle-ms N]");
    }
    if (port <= 0 || port > 65535 || !win || rw <= 0 || rh <= 0 || rounds < 1)
        die("--port, --window and --rect are needed");

    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(server, 1) != 0)
        die("cannot listen on 127.0.0.1");

    Watch watch;
    watch.dpy = XOpenDisplay(nullptr);
    if (!watch.dpy)
        die("no X display");
    int damageError = 0;
    if (!XDamageQueryExtension(watch.dpy, &watch.damageEvent, &damageError))
        die("the X server has no DAMAGE extension");
    watch.win = win;
    watch.x = rx;
    watch.y = ry;
    watch.w = rw;
    watch.h = rh;
    XDamageCreate(watch.dpy, win, XDamageReportRawRectangles);
    XSync(watch.dpy, False);

    pollfd p{server, POLLIN, 0};
    if (poll(&p, 1, 30000) != 1)
        die("the program did not connect within 30 s");
    const int fd = accept(server, nullptr, nullptr);
    if (fd < 0)
        die("accept failed");
    pauseMs(watch, 500);

    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const std::string id = std::to_string(r % 4);
        sendLine(fd, "CALL;" + id + ";10;0891234567;07111234;SIP1;");
        pauseMs(watch, 300);
        const std::vector<unsigned long> idle = watch.pixels();
        const double t0 = nowMs();
        sendLine(fd, "CONNECT;" + id + ";10;07111234;");
        const double t1 = watch.awaitPixels(idle, false, 5000);
        if (t1 < 0)
            die("the button did not change within 5 s of CONNECT");
        times.push_back(t1 - t0);
        std::printf("connect_ms=%.2f\n", t1 - t0);
        std::fflush(stdout);
        pauseMs(watch, 300);
        sendLine(fd, "DISCONNECT;" + id + ";1;");
        if (watch.awaitPixels(idle, true, 5000) < 0)
            die("the button did not come back within 5 s of DISCONNECT");
        pauseMs(watch, 300);
    }
    std::sort(times.begin(), times.end());
    std::printf("median_ms=%.2f min_ms=%.2f max_ms=%.2f\n", times[times.size() / 2], times.front(),
                times.back());
    std::fflush(stdout);
    if (idleMs > 0) {
        usleep(useconds_t(idleMs) * 1000);
        std::printf("idle\n");
        std::fflush(stdout);
    }
    close(fd);
    close(server);
    XCloseDisplay(watch.dpy);
    return 0;
}
