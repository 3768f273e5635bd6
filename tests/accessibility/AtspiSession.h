#pragma once

#include "XSession.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atspi/atspi.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The program as a screen reader sees it: a private X server, a private
// D-Bus session whose accessibility bus (at-spi-bus-launcher, started by
// the session on demand, with its registry) the program and this process
// share, and a client of that bus through libatspi.
//
// Every call on the bus has a time limit: a program that does not answer
// (one that spins in a loop) makes the call fail with BusTimeout instead of
// hanging the test.
namespace galbures::test {

// A call on the bus that got no answer, or an error, within its time limit.
struct BusTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A reference to an accessible object of the bus.
using Node = std::shared_ptr<AtspiAccessible>;

class AtspiSession {
public:
    // Starts the X server and the D-Bus session and connects to the
    // accessibility bus; throws std::runtime_error when any does not come up.
    AtspiSession();
    ~AtspiSession();
    AtspiSession(const AtspiSession &) = delete;
    AtspiSession &operator=(const AtspiSession &) = delete;

    XSession &x() { return m_x; }

    // Starts the program with accessibility on and waits for its window
    // titled `title` and for its application on the bus; the program
    // started before, if any, is ended first.
    Node startProgram(const QString &program, const QString &title);
    // The program's application on the bus, as last started.
    Node application() const { return m_application; }

    // Lets the bus's signals in (events, cache updates) for `ms`.
    static void pump(int ms);

private:
    QTemporaryDir m_runtime;
    XSession m_x;
    QProcess m_bus;
    Node m_application;
    bool m_programStarted = false;
};

// Per-call time limit on the bus, milliseconds.
inline constexpr int kBusCallMs = 3000;

Node Wrap(AtspiAccessible *object);

// Throws BusTimeout, naming `what`, when a call on the bus set `error`;
// frees it.
void CheckBusCall(GError *error, const char *what);
// The text a call on the bus returned, freed; empty for none.
std::string TakeText(gchar *text);

// Reading an object; each throws BusTimeout on an error or no answer.
std::string NameOf(const Node &node);
std::string DescriptionOf(const Node &node);
AtspiRole RoleOf(const Node &node);
std::string RoleNameOf(const Node &node);
std::vector<Node> ChildrenOf(const Node &node);
Node ParentOf(const Node &node);
bool HasState(const Node &node, AtspiStateType state);
// The targets of the object's relations of the type.
std::vector<Node> RelatedBy(const Node &node, AtspiRelationType type);
int ActionCount(const Node &node);

// Every object under `root` (itself included) that `wanted` accepts,
// depth first.
std::vector<Node> FindAll(const Node &root, const std::function<bool(const Node &)> &wanted);
// The first such object, waited for up to `limit`; none when none came.
Node WaitFor(const Node &root, const std::function<bool(const Node &)> &wanted,
             std::chrono::milliseconds limit);
std::function<bool(const Node &)> Is(AtspiRole role, const std::string &name);

// What a screen reader would call a control: a path of names and roles from
// the window down, for failure messages.
std::string Describe(const Node &node);

} // namespace galbures::test
