/*
 * Walks and drives an accessibility tree over D-Bus. connect() must succeed first: it gets the
 * accessibility bus's address from the session bus and puts the live connection in mBus, which the
 * later requests use. Requests to accessible objects go through call(), which sends without
 * blocking and runs the event loop until the answer arrives, because the objects may live on this
 * very thread. The tree, action and value methods unpack what call() or property() brings back,
 * and a failed request shows as an empty, false or invalid result.
 */
#include "tests/edit/AtSpiClient.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTest>

namespace test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kValue = QStringLiteral("org.a11y.atspi.Value");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The limit for one D-Bus request. call() waits 500 ms beyond it, so that Qt's own timeout has
// room to finish the pending call as an error.
constexpr int kCallMilliseconds = 5000;
// AT-SPI's state bits.
constexpr int kStateShowing = 25;

QList<AtNode> nodeList(const QVariant& reply) {
    QList<AtNode> nodes;
    // Const matters: it selects QDBusArgument's reading overloads of beginStructure() and its
    // siblings rather than the writing ones.
    const QDBusArgument argument = reply.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtNode node;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> node.service >> path;
        argument.endStructure();
        node.path = path.path();
        nodes.push_back(node);
    }
    argument.endArray();
    return nodes;
}

}  // namespace

// mBus begins as an unconnected handle, so requests fail until connect() replaces it. Qt finds
// connections by name and this name differs only by process, so keep one client at a time in a
// process.
AtSpiClient::AtSpiClient()
    : mConnectionName(QStringLiteral("tessel-at-client-%1").arg(getpid())), mBus(mConnectionName) {}

// Qt keeps a named connection open in its own table even when the handles are gone, so it has to
// be closed by name.
AtSpiClient::~AtSpiClient() { QDBusConnection::disconnectFromBus(mConnectionName); }

bool AtSpiClient::connect(QString* error) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        *error = "no session bus: " + session.lastError().message();
        return false;
    }
    // The launcher answers from its own process, so this call may block.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    QDBusMessage reply = session.call(ask, QDBus::Block, kCallMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = "no accessibility bus: " + reply.errorMessage();
        return false;
    }
    mBus = QDBusConnection::connectToBus(reply.arguments().first().toString(), mConnectionName);
    if (!mBus.isConnected()) {
        *error = "cannot connect to the accessibility bus: " + mBus.lastError().message();
        return false;
    }
    return true;
}

// Returns nothing on an error reply or a timeout. A reply without arguments still counts as
// success, so callers that read a result check arguments() first.
std::optional<QDBusMessage> AtSpiClient::call(const AtNode& node, const QString& interface, const QString& method,
                                              const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = mBus.asyncCall(message, kCallMilliseconds);
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most 5 ms before the reply is checked again. A blocking call
    // here would stall the thread that has to produce the answer.
    while (!pending.isFinished() && timer.elapsed() < kCallMilliseconds + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!pending.isFinished() || pending.isError()) return std::nullopt;
    return pending.reply();
}

std::optional<QVariant> AtSpiClient::property(const AtNode& node, const QString& interface, const QString& name) {
    std::optional<QDBusMessage> reply = call(node, kProperties, QStringLiteral("Get"), {interface, name});
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    // Get returns its value wrapped in a D-Bus variant, so the inner value is taken out before
    // callers convert it.
    return reply->arguments().first().value<QDBusVariant>().variant();
}

AtNode AtSpiClient::application() {
    AtNode registry{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    QDBusMessage whose = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("GetConnectionUnixProcessID"));
    // The registry root's children are the registered applications. The bus daemon is asked for
    // the process id behind each one's bus name, and the one equal to our own is taken.
    for (const AtNode& app : children(registry)) {
        whose.setArguments({app.service});
        // The bus daemon answers, never this process: a blocking call is safe.
        QDBusMessage pid = mBus.call(whose, QDBus::Block, kCallMilliseconds);
        if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty() &&
            pid.arguments().first().toUInt() == uint(getpid()))
            return app;
    }
    return {};
}

QString AtSpiClient::name(const AtNode& node) {
    std::optional<QVariant> name = property(node, kAccessible, QStringLiteral("Name"));
    return name ? name->toString() : QString();
}

QString AtSpiClient::roleName(const AtNode& node) {
    std::optional<QDBusMessage> reply = call(node, kAccessible, QStringLiteral("GetRoleName"));
    return reply && !reply->arguments().isEmpty() ? reply->arguments().first().toString() : QString();
}

QList<AtNode> AtSpiClient::children(const AtNode& node) {
    std::optional<QDBusMessage> reply = call(node, kAccessible, QStringLiteral("GetChildren"));
    if (!reply || reply->arguments().isEmpty()) return {};
    return nodeList(reply->arguments().first());
}

bool AtSpiClient::isShowing(const AtNode& node) {
    std::optional<QDBusMessage> reply = call(node, kAccessible, QStringLiteral("GetState"));
    if (!reply || reply->arguments().isEmpty()) return false;
    QList<uint> words;
    const QDBusArgument argument = reply->arguments().first().value<QDBusArgument>();
    argument >> words;
    // The states arrive as 32-bit words. State 25 is in word 25 / 32 = 0, at bit 25 % 32 = 25; a
    // reply too short to hold that word counts as not showing.
    return words.size() > kStateShowing / 32 && (words[kStateShowing / 32] >> (kStateShowing % 32) & 1u) != 0;
}

// Root itself is not tested. A child that is not showing is skipped with everything below it, and
// a match is returned before its own descendants are searched. The role is requested only when the
// name fits, which saves a round trip.
AtNode AtSpiClient::find(const AtNode& root, const QString& name, const QString& role) {
    for (const AtNode& child : children(root)) {
        if (!isShowing(child)) continue;
        if (this->name(child) == name && roleName(child) == role) return child;
        AtNode below = find(child, name, role);
        if (below.isValid()) return below;
    }
    return {};
}

// Searches at least once, even with seconds at 0. The time is checked only between searches, so a
// slow walk of the tree can run past the limit.
AtNode AtSpiClient::waitFor(const AtNode& root, const QString& name, const QString& role, double seconds) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        AtNode found = find(root, name, role);
        if (found.isValid() || timer.elapsed() > seconds * 1000) return found;
        QTest::qWait(50);
    }
}

QStringList AtSpiClient::actionNames(const AtNode& node) {
    std::optional<QDBusMessage> reply = call(node, kAction, QStringLiteral("GetActions"));
    if (!reply || reply->arguments().isEmpty()) return {};
    QStringList names;
    const QDBusArgument argument = reply->arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString actionName, description, keys;
        argument.beginStructure();
        // The three strings must be read in this order to match the structure on the bus, although
        // only the name is kept.
        argument >> actionName >> description >> keys;
        argument.endStructure();
        names.push_back(actionName);
    }
    argument.endArray();
    return names;
}

bool AtSpiClient::doAction(const AtNode& node, const QString& action) {
    // DoAction takes a position, not a name, so actionNames() has to keep the order of the reply:
    // in a list of "Press", "SetFocus", asking for "SetFocus" sends 1.
    int index = int(actionNames(node).indexOf(action, 0));
    if (index < 0) return false;
    std::optional<QDBusMessage> reply = call(node, kAction, QStringLiteral("DoAction"), {index});
    return reply && !reply->arguments().isEmpty() && reply->arguments().first().toBool();
}

std::optional<double> AtSpiClient::value(const AtNode& node) {
    std::optional<QVariant> current = property(node, kValue, QStringLiteral("CurrentValue"));
    if (!current) return std::nullopt;
    return current->toDouble();
}

bool AtSpiClient::setValue(const AtNode& node, double value) {
    // Set expects a variant as its third argument. Without the QDBusVariant wrapper the number
    // would go out as a plain double and the signature would not match. True means only that no
    // error came back; read value() to see what the object took.
    std::optional<QDBusMessage> reply = call(node, kProperties, QStringLiteral("Set"),
                                             {kValue, QStringLiteral("CurrentValue"),
                                              QVariant::fromValue(QDBusVariant(value))});
    return reply.has_value();
}

}  // namespace test
