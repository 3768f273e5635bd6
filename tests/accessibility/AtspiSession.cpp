/*
 * Runs a program on a private display with a session bus of its own, and reads its accessibility
 * tree through libatspi. The constructor starts the bus and puts its address in this process's
 * environment before libatspi connects; startProgram then launches the program and finds it on the
 * bus by process id. The free functions turn libatspi's results into owned values: references go
 * through Wrap, texts through TakeText, and errors through CheckBusCall, which throws. FindAll and
 * WaitFor search the tree with a predicate such as the one Is builds.
 */
#include "AtspiSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <glib.h>

namespace galbures::test {

namespace {

using namespace std::chrono_literals;

// Limits each wait separately: the daemon's start, its address, the program's window and its
// appearance on the bus.
constexpr int kStartMs = 20000;
constexpr int kPollMs = 100;
// Before this, the bus gives a starting program more time than kBusCallMs.
constexpr int kStartupGraceMs = 3000;

} // namespace

// Takes ownership of the error; null means the call succeeded. The message is copied first because
// freeing the error frees its text too. Whatever the error's code, the exception is a BusTimeout.
void CheckBusCall(GError *error, const char *what)
{
    if (!error)
        return;
    const std::string message = std::string(what) + ": " + error->message;
    g_error_free(error);
    throw BusTimeout(message);
}

// Takes ownership of the text. Null becomes an empty string, so callers can pass a failed call's
// result here and check the error afterwards.
std::string TakeText(gchar *text)
{
    std::string kept = text ? text : "";
    g_free(text);
    return kept;
}

// Takes over the reference the caller holds, without adding one; the last copy of the Node
// releases it. Passing a borrowed pointer would release it once too often.
Node Wrap(AtspiAccessible *object)
{
    if (!object)
        return nullptr;
    return Node(object, [](AtspiAccessible *o) { g_object_unref(o); });
}

AtspiSession::AtspiSession()
{
    if (!m_runtime.isValid())
        throw std::runtime_error("no runtime folder");
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The session bus starts the accessibility bus when first asked, with
    // this environment: the private display, sockets in a folder of ours.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x.display());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // The inherited address belongs to the session the tests were started from, not to the bus
    // about to start.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_bus.setProcessEnvironment(environment);
    m_bus.setProgram(QStringLiteral(GALBURES_DBUS_DAEMON));
    // Without forking, the daemon stays the direct child of m_bus, so its state and terminate()
    // concern the daemon itself. The address goes to descriptor 1, the standard output read below.
    m_bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    m_bus.start();
    if (!m_bus.waitForStarted(kStartMs))
        throw std::runtime_error("dbus-daemon did not start");
    QByteArray address;
    QElapsedTimer waited;
    waited.start();
    // The address may arrive in pieces; the newline shows that it is complete.
    while (!address.contains('\n')) {
        if (m_bus.state() != QProcess::Running || waited.elapsed() > kStartMs)
            throw std::runtime_error("dbus-daemon gave no address");
        m_bus.waitForReadyRead(kPollMs);
        address += m_bus.readAllStandardOutput();
    }
    address = address.left(address.indexOf('\n')).trimmed();

    // libatspi reads these once, when it connects.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("DISPLAY", m_x.display().toLatin1());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    // 0 is success and 1 means libatspi was already initialised; anything above is an error.
    if (atspi_init() > 1)
        throw std::runtime_error("libatspi could not connect to the accessibility bus");
    atspi_set_timeout(kBusCallMs, kStartupGraceMs);
}

AtspiSession::~AtspiSession()
{
    // Teardown runs from the user of the bus to the bus: the application's reference, the program,
    // then the daemon, which is killed only if it ignores terminate() for five seconds.
    m_application.reset();
    if (m_programStarted && m_x.program().state() != QProcess::NotRunning) {
        m_x.program().kill();
        m_x.program().waitForFinished(5000);
    }
    m_bus.terminate();
    if (!m_bus.waitForFinished(5000)) {
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }
}

// Dispatches what is pending on GLib's default context, where libatspi's bus messages arrive,
// without blocking on it. Even with 0 ms it makes one pass and sleeps 10 ms.
void AtspiSession::pump(int ms)
{
    QElapsedTimer waited;
    waited.start();
    do {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        QThread::msleep(10);
    } while (waited.elapsed() < ms);
}

// Replaces any program still running, so a session has one at a time, and returns its application
// node, which m_application also keeps.
Node AtspiSession::startProgram(const QString &program, const QString &title)
{
    m_application.reset();
    if (m_programStarted && m_x.program().state() != QProcess::NotRunning) {
        m_x.program().kill();
        m_x.program().waitForFinished(5000);
    }
    m_programStarted = true;
    // This copy already carries the private bus address, which the constructor put in the process
    // environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_x.startProgram(program, environment);
    if (!m_x.waitForWindow(title, std::chrono::milliseconds(kStartMs)))
        throw std::runtime_error("no window titled " + title.toStdString() + "\n" +
                                 m_x.programOutput().toStdString());

    const qint64 pid = m_x.program().processId();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kStartMs) {
        const Node desktop = Wrap(atspi_get_desktop(0));
        for (const Node &app : ChildrenOf(desktop)) {
            GError *error = nullptr;
            const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
            // An application that cannot give its process id is passed over; the next round asks
            // again.
            if (error) {
                g_error_free(error);
                continue;
            }
            // An application can be on the bus before it has any children; waiting for one gives
            // the caller a tree to search.
            if (appPid == pid && !ChildrenOf(app).empty()) {
                m_application = app;
                return app;
            }
        }
        pump(kPollMs);
    }
    throw std::runtime_error("the program did not appear on the accessibility bus");
}

std::string NameOf(const Node &node)
{
    GError *error = nullptr;
    std::string name = TakeText(atspi_accessible_get_name(node.get(), &error));
    CheckBusCall(error, "name");
    return name;
}

std::string DescriptionOf(const Node &node)
{
    GError *error = nullptr;
    // Makes libatspi ask the program again instead of answering from its cache, so a changed
    // description is seen.
    atspi_accessible_clear_cache(node.get());
    std::string description = TakeText(atspi_accessible_get_description(node.get(), &error));
    CheckBusCall(error, "description");
    return description;
}

AtspiRole RoleOf(const Node &node)
{
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node.get(), &error);
    CheckBusCall(error, "role");
    return role;
}

std::string RoleNameOf(const Node &node)
{
    GError *error = nullptr;
    std::string role = TakeText(atspi_accessible_get_role_name(node.get(), &error));
    CheckBusCall(error, "role name");
    return role;
}

// The count is read once, and null children are left out, so the result may be shorter than the
// count and its positions may differ from the bus's indexes.
std::vector<Node> ChildrenOf(const Node &node)
{
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(node.get(), &error);
    CheckBusCall(error, "child count");
    std::vector<Node> children;
    for (gint i = 0; i < count; ++i) {
        Node child = Wrap(atspi_accessible_get_child_at_index(node.get(), i, &error));
        CheckBusCall(error, "child");
        if (child)
            children.push_back(child);
    }
    return children;
}

Node ParentOf(const Node &node)
{
    GError *error = nullptr;
    Node parent = Wrap(atspi_accessible_get_parent(node.get(), &error));
    CheckBusCall(error, "parent");
    return parent;
}

// This libatspi call reports no error, so a missing state set reads as the state being absent.
bool HasState(const Node &node, AtspiStateType state)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(node.get());
    const bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

std::vector<Node> RelatedBy(const Node &node, AtspiRelationType type)
{
    GError *error = nullptr;
    GArray *relations = atspi_accessible_get_relation_set(node.get(), &error);
    CheckBusCall(error, "relations");
    std::vector<Node> targets;
    for (guint i = 0; relations && i < relations->len; ++i) {
        AtspiRelation *relation = g_array_index(relations, AtspiRelation *, i);
        if (atspi_relation_get_relation_type(relation) == type)
            for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t)
                targets.push_back(Wrap(atspi_relation_get_target(relation, t)));
        // Freeing the array releases only its storage, so each relation, matching or not, is
        // released here.
        g_object_unref(relation);
    }
    if (relations)
        g_array_free(relations, TRUE);
    return targets;
}

int ActionCount(const Node &node)
{
    AtspiAction *action = atspi_accessible_get_action_iface(node.get());
    if (!action)
        return 0;
    GError *error = nullptr;
    const gint count = atspi_action_get_n_actions(action, &error);
    // Released before the check, which may throw.
    g_object_unref(action);
    CheckBusCall(error, "actions");
    return count;
}

// Depth first, with the root itself included and a parent ahead of its descendants. The whole tree
// is visited, at several bus calls a node.
std::vector<Node> FindAll(const Node &root, const std::function<bool(const Node &)> &wanted)
{
    std::vector<Node> found;
    if (wanted(root))
        found.push_back(root);
    for (const Node &child : ChildrenOf(root)) {
        const std::vector<Node> below = FindAll(child, wanted);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// Searches at least once, even with a limit of 0, and returns the first match in FindAll's order,
// or null. The limit is checked only between searches, so a slow one can overrun it.
Node WaitFor(const Node &root, const std::function<bool(const Node &)> &wanted,
             std::chrono::milliseconds limit)
{
    QElapsedTimer waited;
    waited.start();
    do {
        const std::vector<Node> found = FindAll(root, wanted);
        if (!found.empty())
            return found.front();
        AtspiSession::pump(kPollMs);
    } while (waited.elapsed() < limit.count());
    return nullptr;
}

std::function<bool(const Node &)> Is(AtspiRole role, const std::string &name)
{
    // The role is compared first, so the name is asked only of nodes whose role fits.
    return [role, name](const Node &node) { return RoleOf(node) == role && NameOf(node) == name; };
}

std::string Describe(const Node &node)
{
    std::string path;
    Node at = node;
    for (int depth = 0; at && depth < 8; ++depth) {
        if (RoleOf(at) == ATSPI_ROLE_APPLICATION)
            break;
        // Each ancestor goes in front: a button "OK" in a dialog "A" gives the button alone, then
        // [dialog "A"] > [button "OK"]. Past eight nodes the outermost are left out.
        path =
            "[" + RoleNameOf(at) + " \"" + NameOf(at) + "\"]" + (path.empty() ? "" : " > ") + path;
        at = ParentOf(at);
    }
    return path;
}

} // namespace galbures::test
