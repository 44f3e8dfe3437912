#include "core/import/ImportResult.h"

#include "core/model/JsonRead.h"

#include <QJsonArray>

namespace {

// The array's objects, or nullopt when the value is no array or any element is not an object.
std::optional<QList<QJsonObject>> objects(const QJsonValue& value)
{
    return json::list<QJsonObject>(value, [](const QJsonValue& element) -> std::optional<QJsonObject> {
        if (!element.isObject())
            return std::nullopt;
        return element.toObject();
    });
}

QString textOr(const QJsonObject& o, const char* key, const QString& fallback)
{
    return json::text(o.value(QLatin1StringView(key))).value_or(fallback);
}

std::optional<CommandBar> barFrom(const QJsonObject& o)
{
    CommandBar bar;
    bar.name = textOr(o, "name", QStringLiteral("Imported"));
    bar.visible = true;
    for (const QJsonObject& b :
         objects(o.value(QLatin1StringView("buttons"))).value_or(QList<QJsonObject>())) {
        BarButton button;
        button.label = textOr(b, "label", QStringLiteral("Button"));
        button.text = textOr(b, "text", QString());
        button.appendEnter = json::boolean(b.value(QLatin1StringView("appendEnter"))).value_or(true);
        bar.buttons.append(button);
    }
    if (bar.buttons.isEmpty())
        return std::nullopt;
    return bar;
}

} // namespace

ImportResult ImportResult::fromScriptAnswer(const QJsonObject& answer, const Session& newSession)
{
    auto at = [&answer](const char* key) { return answer.value(QLatin1StringView(key)); };
    ImportResult r;
    r.source = json::text(at("source")).value_or(QString());

    for (const QJsonValue& element : at("sessions").toArray()) {
        auto session = Session::fromJson(element, newSession);
        if (!session)
            continue;
        session->id = QUuid::createUuid();
        session->savePassword = false;
        r.sessions.append(std::move(*session));
    }
    for (const QJsonValue& element : at("commands").toArray()) {
        auto command = CommandItem::fromJson(element);
        if (!command)
            continue;
        command->id = QUuid::createUuid();
        r.commands.append(std::move(*command));
    }
    for (const QJsonObject& element : objects(at("bars")).value_or(QList<QJsonObject>())) {
        if (auto bar = barFrom(element))
            r.bars.append(std::move(*bar));
    }
    for (const QJsonObject& element : objects(at("skipped")).value_or(QList<QJsonObject>()))
        r.skipped.append(
            {textOr(element, "name", QStringLiteral("?")), textOr(element, "reason", QString())});
    r.needPassword = json::integer(at("needPassword")).value_or(0);
    r.notes = json::textList(at("notes")).value_or(QStringList());
    for (const QJsonObject& element : objects(at("cheatSheets")).value_or(QList<QJsonObject>()))
        r.cheatSheets.append(
            {textOr(element, "name", QStringLiteral("Cheat sheet")), textOr(element, "text", QString())});
    return r;
}
