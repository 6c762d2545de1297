#pragma once

// A screen reader's view of this process: a client of the accessibility bus (AT-SPI over
// D-Bus) that finds controls by accessible name and role and acts through the Action and Value
// interfaces, the way assistive technology does. It lives in the same process as the
// application, so every call waits with the event loop running (the application answers on its
// GUI thread).
//
//   test::AtSpiClient at;
//   ASSERT_TRUE(at.connect(&error));
//   test::AtNode save = at.find(at.application(), "Save", "push button");
//   at.doAction(save, "Press");

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace test {

// One accessible object: the bus name of its application and its object path.
struct AtNode {
    QString service;
    QString path;
    bool isValid() const { return !service.isEmpty(); }
};

class AtSpiClient {
public:
    AtSpiClient();
    ~AtSpiClient();

    // Asks the session bus where the accessibility bus is and connects to it.
    bool connect(QString* error);

    // This process's application on the bus (registered with the registry); invalid while the
    // application has not registered yet.
    AtNode application();

    QString name(const AtNode& node);
    // The role as AT-SPI names it ("push button", "slider", "list item", ...).
    QString roleName(const AtNode& node);
    QList<AtNode> children(const AtNode& node);
    // Showing on screen (AT-SPI's "showing" state).
    bool isShowing(const AtNode& node);

    // The first showing object below root with that name and role (depth first), or invalid.
    AtNode find(const AtNode& root, const QString& name, const QString& role);
    // find(), retried with the event loop running until it appears or seconds pass.
    AtNode waitFor(const AtNode& root, const QString& name, const QString& role, double seconds = 10);

    QStringList actionNames(const AtNode& node);
    // Runs the action of that name; false when the object has none such or refused.
    bool doAction(const AtNode& node, const QString& action);

    std::optional<double> value(const AtNode& node);
    bool setValue(const AtNode& node, double value);

private:
    std::optional<QDBusMessage> call(const AtNode& node, const QString& interface, const QString& method,
                                     const QList<QVariant>& arguments = {});
    std::optional<QVariant> property(const AtNode& node, const QString& interface, const QString& name);

    QString mConnectionName;
    QDBusConnection mBus;
};

}  // namespace test
