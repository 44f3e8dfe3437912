#pragma once

#include <utility>

// Assigns and emits `signal` only when the value really changes.
template<typename Object, typename T, typename Signal>
void publish(Object* object, T& field, T value, Signal signal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(object->*signal)();
}
