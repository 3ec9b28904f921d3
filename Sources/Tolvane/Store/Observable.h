#pragma once
// Observable state: fields that announce each change of value through their owner's
// `changed(Field)` signal, declared in one line each.

#include <QObject>
#include <utility>

namespace tolvane {

// Stores `value` in `member` and announces `field`, unless the member already holds it.
template <class Owner, class Field, class T>
void assignObservable(Owner& owner, Field field, T& member, T&& value) {
    if (member == value) return;
    member = std::move(value);
    Q_EMIT owner.changed(field);
}

}  // namespace tolvane

// Inside a QObject with an enum `Field` naming every field and a signal `changed(Field)`:
// `TOLVANE_OBSERVABLE(name, Name, Type) = initial;` declares `const Type& name() const`,
// `void setName(Type)` and the member `name_`. The type comes last so it may hold commas.
#define TOLVANE_OBSERVABLE(name, Name, ...)                                                                           \
public:                                                                                                               \
    const __VA_ARGS__& name() const { return name##_; }                                                               \
    void set##Name(__VA_ARGS__ value) { ::tolvane::assignObservable(*this, Field::name, name##_, std::move(value)); } \
                                                                                                                      \
private:                                                                                                              \
    __VA_ARGS__ name##_
