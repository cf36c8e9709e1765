// The handle table, the event dispatcher and the controller that ties them to the call status.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "biss_1sl/event_status.h"
#include "common/platform/platform.h"
#include "common/vt_exception.h"

namespace zemo {

/// The work of one call, run on one connection.
template <typename Connection>
class Event {
public:
    virtual ~Event() = default;
    virtual void Execution(std::shared_ptr<Connection> connection) = 0;
};

/// An event around a callable; every dispatched BISS_ call builds one on its own stack.
template <typename Connection>
class BissInterfaceEvent : public Event<Connection> {
public:
    using Callable = std::function<void(std::shared_ptr<Connection>)>;

    explicit BissInterfaceEvent(Callable callable) : callable_(std::move(callable)) {}

    void Execution(std::shared_ptr<Connection> connection) override { callable_(connection); }

private:
    Callable callable_;
};

/// Int handle -> connection. The table holds one reference; a running call holds another.
template <typename Connection>
class HandleControl {
public:
    using Pointer = std::shared_ptr<Connection>;

    /// Creates a connection under a handle that no live connection holds: the number of live
    /// connections plus one when that is free (so 1, 2, 3, ... while handles are closed newest
    /// first), otherwise the smallest free positive number. Never 0.
    int CreateInstance() { return CreateInstance(freeHandle()); }

    /// Creates a connection and stores it under the given handle. The connection is built
    /// completely before it is stored; a handle that a live connection holds throws
    /// std::invalid_argument and leaves that connection alone.
    int CreateInstance(int handle) {
        if (IsHandleValid(handle)) {
            throw std::invalid_argument("Handle in use");
        }
        Pointer connection = std::make_shared<Connection>();
        table_.emplace(handle, std::move(connection));
        return handle;
    }

    /// Number of removed entries (0 or 1).
    std::size_t DeleteInstance(int handle) { return table_.erase(handle); }

    /// The connection of a valid handle; std::out_of_range for any other.
    Pointer getPointer(int handle) const { return table_.at(handle); }

    bool IsHandleValid(int handle) const { return table_.find(handle) != table_.end(); }

    std::size_t size() const { return table_.size(); }

protected:
    void clearTable() { table_.clear(); }
    /// Gives the connections up without destroying them.
    void abandonTable() noexcept {
        try {
            static_cast<void>(new std::map<int, Pointer>(std::move(table_)));
        } catch (...) {  // too little memory left to give them up: they are destroyed after all
        }
    }

private:
    int freeHandle() const {
        const std::size_t live = table_.size();
        if (live < static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            const int preferred = static_cast<int>(live) + 1;
            if (!IsHandleValid(preferred)) {
                return preferred;
            }
        }
        // The keys are ordered: the first gap above 0 is the smallest free handle.
        int candidate = 1;
        for (auto it = table_.lower_bound(1); it != table_.end() && it->first == candidate; ++it) {
            if (candidate == std::numeric_limits<int>::max()) {
                throw std::bad_alloc();
            }
            ++candidate;
        }
        return candidate;
    }

    std::map<int, Pointer> table_;
};

/// Runs an event on the connection of a handle inside one exception barrier.
template <typename Connection>
class EventDispatcher {
public:
    HandleControl<Connection>& connectionControl() const { return *table_; }
    void connectionControl(HandleControl<Connection>& table) { table_ = &table; }
    EventStatus& eventStatus() const { return *status_; }
    void eventStatus(EventStatus& status) { status_ = &status; }

    std::shared_ptr<Connection> connection(int handle) const { return table_->getPointer(handle); }

    /// The outcome goes into the status; failures on a valid handle also into its error log.
    /// Nothing thrown by the event leaves this function.
    void TransferEvent(std::uint32_t handle, Event<Connection>& event) {
        const int key = static_cast<int>(handle);
        if (!table_->IsHandleValid(key)) {
            status_->Set(InvalidHandle("Can't use handle value " + std::to_string(handle) + "."));
            return;
        }
        status_->Reset();
        std::shared_ptr<Connection> current;
        try {
            current = connection(key);
            event.Execution(current);
        } catch (const VtException& e) {
            record(current, e);
        } catch (const std::bad_alloc&) {
            record(current, OutOfMemory("Not enough PC-memory."));
        } catch (const std::exception& e) {
            record(current, UnhandledException(std::string("Unhandled runtime error: ") + e.what()));
        } catch (...) {
            // Kept in every build, the RV-family ones included: nothing thrown below may unwind
            // through a chip library's C export.
            record(current, UnhandledException("Unhandled runtime error"));
        }
    }

private:
    void record(const std::shared_ptr<Connection>& connection, const VtException& e) {
        try {
            if (connection) {
                connection->errorLog().Add(e);
            }
        } catch (...) {
            // A log that cannot grow any more still leaves the failure in the status.
        }
        status_->Set(e);
    }

    HandleControl<Connection>* table_ = nullptr;
    EventStatus* status_ = nullptr;
};

/// The one controller of a deliverable: handle table, call status and dispatcher.
template <typename Connection>
class CentralController : public HandleControl<Connection> {
public:
    CentralController() {
        dispatcher_.connectionControl(*this);
        dispatcher_.eventStatus(status_);
    }
    ~CentralController() {
        if (platform::processEnding()) {
            // The process is ending and the adapters' driver libraries may already be unloaded:
            // nothing may call into them, and the system releases the adapters.
            this->abandonTable();
        } else {
            this->clearTable();
        }
    }
    CentralController(const CentralController&) = delete;
    CentralController& operator=(const CentralController&) = delete;

    HandleControl<Connection>& connectionHandler() { return *this; }
    EventStatus& eventStatus() { return status_; }
    EventDispatcher<Connection>& userEventDispatcher() { return dispatcher_; }

    /// A new connection's handle, or 0 with the status OutOfMemory when it cannot be created.
    int Open() {
        status_.Reset();
        try {
            return this->CreateInstance();
        } catch (const std::bad_alloc& e) {
            status_.Set(
                OutOfMemory(std::string("Not enough PC-memory to create handle. Caught:") + e.what()));
            return 0;
        }
    }

    /// 1 when a connection was removed; otherwise 0 with the status InvalidHandle.
    int Close(int handle) {
        status_.Reset();
        if (this->DeleteInstance(handle) == 1) {
            return 1;
        }
        status_.Set(InvalidHandle("Can't delete handle."));
        return 0;
    }

private:
    EventStatus status_;
    EventDispatcher<Connection> dispatcher_;
};

}  // namespace zemo
