// Times a program's start-up under X: from just before it is started to the moment its
// first top-level window is mapped (the X server's MapNotify, no polling), then to the
// moment its CPU time stops growing (the last growth before a quiet spell, read every 5 ms
// from the schedstat of all its threads).
//
//   startwatch [--quiet-ms N] [--timeout-ms N] [--keep] -- program args...
//
// Prints one line: map_ms=.. idle_ms=.. cpu_ms=.. hwm_kb=.. pid=.. window=0x..
// Without --keep the program is ended (SIGTERM) when idle and cpu_ms is the CPU time of all
// its threads from the kernel's account of the ended process, so threads that finished
// during start-up count too. With --keep it keeps running and cpu_ms is the sum over the
// threads still alive when it went idle.
// --quiet-ms 0 waits for the window only (for a program that never idles).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of every thread of pid in ns; -1 when the process is gone.
long long cpuNs(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    long long sum = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        FILE* f = fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        if (!f)
            continue;
        long long ns = 0;
        if (fscanf(f, "%lld", &ns) == 1)
            sum += ns;
        fclose(f);
    }
    closedir(d);
    return sum;
}

long hwmKb(pid_t pid) {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

bool ownedBy(Display* dpy, Atom netWmPid, Window w, pid_t pid) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool mine = false;
    if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && n == 1 && format == 32)
        mine = pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data)
        XFree(data);
    return mine;
}

int usage() {
    fprintf(stderr, "usage: startwatch [--quiet-ms N] [--timeout-ms N] [--keep] -- prog args\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int quietMs = 200, timeoutMs = 60000;
    bool keep = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (!strcmp(argv[i], "--quiet-ms") && i + 1 < argc)
            quietMs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--timeout-ms") && i + 1 < argc)
            timeoutMs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--keep"))
            keep = true;
        else if (!strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            return usage();
    }
    if (i >= argc)
        return usage();

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "startwatch: cannot open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 1;
    }
    if (pid == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[i], argv + i);
        perror("exec");
        _exit(127);
    }

    auto fail = [&](const char* what) {
        fprintf(stderr, "startwatch: %s\n", what);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    };

    // The first top-level window of the program that is mapped.
    Window window = 0;
    double mapMs = 0;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    while (!window) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !ev.xmap.override_redirect &&
                ownedBy(dpy, netWmPid, ev.xmap.window, pid)) {
                window = ev.xmap.window;
                mapMs = nowMs() - t0;
                break;
            }
        }
        if (window)
            break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            fprintf(stderr, "startwatch: the program ended before its window was shown\n");
            return 1;
        }
        if (nowMs() - t0 > timeoutMs)
            return fail("no window in time");
        poll(&pfd, 1, 5);
    }

    // Idle: the CPU time has not grown for quietMs.
    long long last = cpuNs(pid);
    double lastChange = nowMs();
    while (quietMs > 0) {
        usleep(5000);
        const long long cpu = cpuNs(pid);
        if (cpu < 0)
            return fail("the program ended while starting");
        const double t = nowMs();
        if (cpu != last) {
            last = cpu;
            lastChange = t;
        } else if (t - lastChange >= quietMs) {
            break;
        }
        if (t - t0 > timeoutMs)
            return fail("never idle in time");
    }

    const long hwm = hwmKb(pid);
    double cpuMs = last / 1e6;
    if (!keep) {
        // Nothing has run for quietMs, so the total at the end is the total at idle.
        kill(pid, SIGTERM);
        rusage ru{};
        if (wait4(pid, nullptr, 0, &ru) == pid)
            cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                    (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    }
    printf("map_ms=%.1f idle_ms=%.1f cpu_ms=%.1f hwm_kb=%ld pid=%d window=0x%lx\n", mapMs,
           lastChange - t0, cpuMs, hwm, int(pid), window);
    fflush(stdout);
    XCloseDisplay(dpy);
    return 0;
}
