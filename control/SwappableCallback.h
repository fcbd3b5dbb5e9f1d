#pragma once

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace zentrel::control
{
    // A std::function that one thread may replace while another thread calls it. A call runs a
    // copy of the function under a lock, so a replacement waits until a call in progress has
    // finished (the replaced callback never runs after its owner swapped it out), and a callback
    // may replace itself without deadlock or destroying the code that runs.
    template <typename Signature>
    class SwappableCallback;

    template <typename Result, typename... Args>
    class SwappableCallback<Result (Args...)>
    {
    public:
        using Function = std::function<Result (Args...)>;

        SwappableCallback() = default;
        SwappableCallback (const SwappableCallback& other) : function (other.get()) {}

        SwappableCallback& operator= (const SwappableCallback& other)
        {
            if (this != &other)
                set (other.get());
            return *this;
        }

        template <typename Callable,
                  std::enable_if_t<! std::is_same_v<std::decay_t<Callable>, SwappableCallback>, int> = 0>
        SwappableCallback& operator= (Callable&& newFunction)
        {
            set (Function (std::forward<Callable> (newFunction)));
            return *this;
        }

        void set (Function newFunction)
        {
            Function old;
            {
                std::lock_guard<std::recursive_mutex> lock (mutex);
                old = std::exchange (function, std::move (newFunction));
            }
        }

        Function get() const
        {
            std::lock_guard<std::recursive_mutex> lock (mutex);
            return function;
        }

        explicit operator bool() const
        {
            std::lock_guard<std::recursive_mutex> lock (mutex);
            return function != nullptr;
        }

        operator Function() const { return get(); }

        // Calls the current function when one is set; returns false when none was.
        template <typename... CallArgs>
        bool call (CallArgs&&... args) const
        {
            std::lock_guard<std::recursive_mutex> lock (mutex);
            auto copy = function;

            if (copy == nullptr)
                return false;

            copy (std::forward<CallArgs> (args)...);
            return true;
        }

    private:
        mutable std::recursive_mutex mutex;
        Function function;
    };
}
