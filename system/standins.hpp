// Objects that stand in for a layer's own while they exist.
//
// A layer that asks for "the process's" object of a kind (the system services,
// the desktop services) gets the one made last of those that still exist,
// and its own when none does. An object stands in through a Membership it
// holds, from its construction to its destruction; it must outlive every call
// made to it.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

template <class T> class StandIns {
public:
    // The one made last of those that still exist; `own` when none does.
    static T& currentOr(T& own)
    {
        std::lock_guard<std::mutex> lock(mutex());
        return objects().empty() ? own : *objects().back();
    }

    // Makes the object stand in while the membership lasts; none for the
    // layer's own object, which never does.
    class Membership {
    public:
        explicit Membership(T* object)
            : object_(object)
        {
            if (object_ == nullptr)
                return;
            std::lock_guard<std::mutex> lock(mutex());
            objects().push_back(object_);
        }
        ~Membership()
        {
            if (object_ == nullptr)
                return;
            std::lock_guard<std::mutex> lock(mutex());
            std::vector<T*>& all = objects();
            all.erase(std::remove(all.begin(), all.end(), object_), all.end());
        }
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;

    private:
        T* object_;
    };

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<T*>& objects()
    {
        static std::vector<T*> all;
        return all;
    }
};
