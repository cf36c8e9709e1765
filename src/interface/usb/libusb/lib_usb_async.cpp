// Asynchronous interrupt transfers: one libusb transfer resubmitted from its completion
// callback, with libusb event handling on two helper threads and on the calling thread.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

#include "common/platform/platform.h"
#include "interface/usb/libusb/lib_usb_imp.h"

namespace comm::usb {

namespace {

using namespace libusb_abi;

// completionFlag below hands libusb the address of an atomic. That works only if the atomic has
// the size of an int and keeps no lock beside its value.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "libusb reads the completion flag as a plain int");

// The pointer aliases the atomic's own storage, so a store to the flag by a callback is what
// libusb sees when it checks for completion. The flag must outlive every wait that was given this
// pointer.
int* completionFlag(std::atomic<int>& flag) {
    return reinterpret_cast<int*>(&flag);
}

/// A transfer status as a libusb error code.
int statusError(int status) {
    // Call this only for a status other than completed: the default turns everything not listed, a
    // completed transfer included, into an I/O error.
    switch (status) {
        case LIBUSB_TRANSFER_TIMED_OUT:
            return LIBUSB_ERROR_TIMEOUT;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return LIBUSB_ERROR_NO_DEVICE;
        case LIBUSB_TRANSFER_OVERFLOW:
            return LIBUSB_ERROR_OVERFLOW;
        case LIBUSB_TRANSFER_STALL:
            return LIBUSB_ERROR_PIPE;
        default:
            return LIBUSB_ERROR_IO;
    }
}

/// Event waits in libusb must keep microseconds below one second.
libusb_abi::timeval waitOf(long microseconds) {
    // For example, 1500000 becomes 1 second and 500000 microseconds.
    return libusb_abi::timeval{microseconds / 1000000, microseconds % 1000000};
}

/// State of `async_multi_interrupt_transfer`.
struct MultiTransferState {
    // One instance lives on the stack of async_multi_interrupt_transfer and reaches the callback
    // through the transfer's user_data.
    LibUsbImp* binding = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
    std::uint32_t packetLength = 0;
    std::uint32_t numberOfPackets = 0;
    // Both the count of finished packets and the index of the slot in `out` that the next packet
    // fills.
    std::uint32_t completed = 0;
    // A plain int: the callback writes it before setting `done`, and the starter reads it after
    // joining the helper threads.
    int error = 0;
    // An int rather than a bool because libusb polls it through completionFlag.
    std::atomic<int> done{0};
};

/// Joins the helper threads on every exit, so that no exception leaves them running.
class ThreadPair {
public:
    // Each thread runs its own copy of `body`, so whatever the body captures by reference must
    // outlive the join.
    template <typename F>
    explicit ThreadPair(F body) : first_(body), second_(body) {
        setRealTimeThread(first_);
        setRealTimeThread(second_);
    }
    ~ThreadPair() { join(); }
    ThreadPair(const ThreadPair&) = delete;
    ThreadPair& operator=(const ThreadPair&) = delete;
    // Waits until both bodies return, so the condition that ends their loops must be set first.
    // The joinable checks let the destructor run after an explicit join without joining twice.
    void join() {
        if (first_.joinable()) {
            first_.join();
        }
        if (second_.joinable()) {
            second_.join();
        }
    }

private:
    std::thread first_;
    std::thread second_;
};

}  // namespace

// Keeps the scheduling policy the thread already has and asks only for that policy's highest
// priority, so the effect depends on the inherited policy. Failures are not reported.
void setRealTimeThread(std::thread& thread) {
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread.native_handle(), &policy, &parameters) != 0) {
        return;
    }
    parameters.sched_priority = sched_get_priority_max(policy);
    // Refused without the privilege to raise priorities: the thread then keeps its own.
    pthread_setschedparam(thread.native_handle(), policy, &parameters);
}

// Runs on the helper threads of async_multi_interrupt_transfer until `done` becomes non-zero. An
// event error ends only this loop; `done` stays as it was, so the other threads carry on.
void libusb_event_handler(LibUsbImp& binding, LibUsbImp::libusb_context* context, std::atomic<int>& done) {
    while (done.load() == 0) {
        if (binding.handle_events_completed(context, completionFlag(done)) < 0) {
            break;
        }
        platform::sleepUs(100);
    }
}

// Helper loop of startAsyncInterruptTransfer. The conditions are checked only between calls, and
// handle_events can block for a long time, which is why the starter interrupts the event handler
// before joining.
void handle_events_thread_func(LibUsbImp& binding, LibUsbImp::async_interrupt_transfer_data& state,
                               LibUsbImp::libusb_context* context, const std::atomic<bool>* stop) {
    while (state.received.load() < state.totalLength && !state.error.load() && !state.done.load() &&
           !stop->load()) {
        binding.handle_events(context);
    }
}

// Has the same exit conditions as handle_events_thread_func, but each wait is bounded by
// `timeoutUs`, so the conditions are looked at again even when no event arrives.
void handle_events_timeout_completed_thread_func(LibUsbImp& binding,
                                                 LibUsbImp::async_interrupt_transfer_data& state,
                                                 LibUsbImp::libusb_context* context, double timeoutUs,
                                                 const std::atomic<bool>* stop) {
    while (state.received.load() < state.totalLength && !state.error.load() && !state.done.load() &&
           !stop->load()) {
        libusb_abi::timeval wait = waitOf(static_cast<long>(timeoutUs));
        binding.handle_events_timeout_completed(context, &wait, nullptr);
    }
}

// Runs on whichever thread is handling libusb events, a helper or the caller of
// startAsyncInterruptTransfer. A single transfer is in flight, so each completion adds its bytes,
// moves the buffer on and then decides whether to submit again.
void PLATFORM_WINAPI LibUsbImp::async_interrupt_transfer_libusb_callback_fn(libusb_transfer* transfer) {
    auto* state = static_cast<async_interrupt_transfer_data*>(transfer->user_data);
    const auto actual = static_cast<std::uint32_t>(std::max(transfer->actual_length, 0));
    const std::uint32_t received = state->received.load() + actual;
    state->received.store(received);
    // The next packet lands directly behind the bytes just received, so short packets leave no
    // gaps.
    transfer->buffer += actual;
    state->status.store(transfer->status);
    // Ends when another whole packet would not fit. With a total of 100 and packets of 64, the
    // first full packet gives 64 + 64 = 128 > 100, so it stops there. The 64-bit sum cannot wrap.
    if (static_cast<std::uint64_t>(received) + state->packetLength > state->totalLength) {
        state->done.store(true);
        return;
    }
    // Timeouts and overflows do not count as errors here; the bytes they delivered have already
    // been added.
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED && transfer->status != LIBUSB_TRANSFER_TIMED_OUT &&
        transfer->status != LIBUSB_TRANSFER_OVERFLOW) {
        state->error.store(true);
    }
    // Submits again only while more than 512 bytes are still missing, so the final count may be
    // below the total.
    if (static_cast<std::uint64_t>(received) + 512 < state->totalLength) {
        if (state->binding->submit_transfer(transfer) < 0) {
            state->error.store(true);
        }
    } else {
        state->done.store(true);
    }
    // Called after the resubmission, so the next packet may already be in flight while the user's
    // callback runs.
    if (state->callback) {
        try {
            state->callback();
        } catch (...) {
            // Nothing may unwind through libusb's event loop.
            state->error.store(true);
        }
    }
}

// Each completion stores one packet and submits the same transfer again, until the requested
// number has arrived or a step fails. Setting `done` releases all waiting threads, so `error` is
// written before it.
void PLATFORM_WINAPI LibUsbImp::async_multi_interrupt_transfer_cb_fn(libusb_transfer* transfer) {
    auto* state = static_cast<MultiTransferState*>(transfer->user_data);
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED) {
        // A failed packet ends the transfer; waiting on would never finish.
        state->error = statusError(transfer->status);
        state->done.store(1);
        return;
    }
    // Copied before resubmitting, which hands the scratch buffer back to libusb.
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(std::max(transfer->actual_length, 0)),
                                              state->packetLength);
    // Every packet has a slot of fixed size. With packets of 64 bytes, the second starts at offset
    // 64; if it brings 20 bytes, bytes 84 to 127 of `out` keep their old contents.
    std::memcpy(state->out->data() + static_cast<std::size_t>(state->completed) * state->packetLength,
                transfer->buffer, length);
    ++state->completed;
    if (state->completed >= state->numberOfPackets) {
        state->done.store(1);
        return;
    }
    if (state->binding->submit_transfer(transfer) < 0) {
        state->error = LIBUSB_ERROR_IO;
        state->done.store(1);
    }
}

// Blocks until all packets are in or one fails. The callback does the receiving; the two helpers
// and the calling thread only drive libusb's events. Returns 0 or a negative libusb error code.
int LibUsbImp::async_multi_interrupt_transfer(libusb_device_handle* handle, libusb_context* context,
                                              std::uint8_t endpoint, std::vector<std::uint8_t>& out,
                                              std::uint32_t packetLength, std::uint32_t numberOfPackets,
                                              std::uint32_t timeoutMs) {
    // Succeeds before any other check, even with a packet length of 0, and without needing the
    // library.
    if (numberOfPackets == 0) {
        return LIBUSB_SUCCESS;
    }
    // `out` is never resized here, so the caller must size it: 3 packets of 64 bytes need at least
    // 192.
    if (packetLength == 0 || out.size() < static_cast<std::size_t>(packetLength) * numberOfPackets) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Every entry point is resolved here, before any helper thread may need one.
    initDynLibFunction(alloc_transfer_, "libusb_alloc_transfer");
    initDynLibFunction(free_transfer_, "libusb_free_transfer");
    initDynLibFunction(submit_transfer_, "libusb_submit_transfer");
    initDynLibFunction(handle_events_completed_, "libusb_handle_events_completed");
    initDynLibFunction(interrupt_event_handler_, "libusb_interrupt_event_handler");

    MultiTransferState state;
    state.binding = this;
    state.out = &out;
    state.packetLength = packetLength;
    state.numberOfPackets = numberOfPackets;
    std::vector<std::uint8_t> scratch(packetLength);

    libusb_transfer* transfer = alloc_transfer(0);
    if (transfer == nullptr) {
        return LIBUSB_ERROR_NO_MEM;
    }
    // The timeout belongs to each submission, so it limits the wait for one packet, not for the
    // whole series.
    fillInterruptTransfer(transfer, handle, endpoint, scratch.data(), static_cast<int>(packetLength),
                          &LibUsbImp::async_multi_interrupt_transfer_cb_fn, &state, timeoutMs);
    if (const int rc = submit_transfer(transfer); rc < 0) {
        free_transfer(transfer);
        return rc;
    }
    int rc = 0;
    {
        // The inner scope ends the helpers before the transfer is freed, also when an exception
        // leaves it.
        ThreadPair handlers([this, context, &state] { libusb_event_handler(*this, context, state.done); });
        while (state.done.load() == 0) {
            rc = handle_events_completed(context, completionFlag(state.done));
            if (rc < 0) {
                // The helpers loop on `done`, so without this store the join below would wait for
                // them indefinitely.
                state.done.store(1);
                break;
            }
        }
        // Wakes a thread still blocked inside libusb so that it notices `done` and can be joined.
        interrupt_event_handler(context);
        handlers.join();
    }
    free_transfer(transfer);
    // An event-handling failure takes precedence over the error recorded by the callback.
    if (rc < 0) {
        return rc;
    }
    return state.error;
}

// Despite its name, this blocks until the data is in, an error occurs or the watchdog expires.
// Transfer failures are reported through the returned state rather than thrown; failures to
// resolve an entry point propagate.
std::unique_ptr<LibUsbImp::async_interrupt_transfer_data> LibUsbImp::startAsyncInterruptTransfer(
    libusb_context* context, libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* buffer,
    std::uint32_t totalLength, std::uint32_t packetLength, double timeoutSeconds,
    std::function<void()>& callback) {
    initDynLibFunction(dev_mem_alloc_, "libusb_dev_mem_alloc");
    initDynLibFunction(dev_mem_free_, "libusb_dev_mem_free");
    initDynLibFunction(alloc_transfer_, "libusb_alloc_transfer");
    initDynLibFunction(free_transfer_, "libusb_free_transfer");
    initDynLibFunction(submit_transfer_, "libusb_submit_transfer");
    initDynLibFunction(handle_events_, "libusb_handle_events");
    initDynLibFunction(handle_events_timeout_completed_, "libusb_handle_events_timeout_completed");
    initDynLibFunction(interrupt_event_handler_, "libusb_interrupt_event_handler");

    auto state = std::make_unique<async_interrupt_transfer_data>();
    state->binding = this;
    state->buffer = buffer;
    state->totalLength = totalLength;
    state->packetLength = packetLength;
    state->timeout = timeoutSeconds;
    state->callback = callback;
    // Not even one whole packet could be received, so nothing is submitted.
    if (totalLength == 0 || packetLength == 0 || packetLength > totalLength) {
        state->done.store(true);
        return state;
    }

    // The extra 10 ms keep the timeout above 0, which libusb takes as unlimited. With 0.5 s, a
    // total of 1024 and packets of 64: 510 ms per transfer, 500010 µs per event wait, and a
    // watchdog of (16 + 1) * 510 + 100 = 8770 ms.
    const auto perTransferMs = static_cast<std::uint32_t>(timeoutSeconds * 1000.0) + 10;
    const auto eventWaitUs = static_cast<long>(timeoutSeconds * 1000000.0) + 10;
    const std::uint32_t watchdogMs = (totalLength / packetLength + 1) * perTransferMs + 100;

    // libusb returns null where device memory is not available; the packets then go straight into
    // the caller's buffer.
    state->deviceMemory = dev_mem_alloc(handle, totalLength);
    std::uint8_t* target = state->deviceMemory != nullptr ? state->deviceMemory : buffer;
    state->transfer = alloc_transfer(0);
    if (state->transfer == nullptr) {
        state->error.store(true);
    } else {
        fillInterruptTransfer(state->transfer, handle, endpoint, target, static_cast<int>(packetLength),
                              &LibUsbImp::async_interrupt_transfer_libusb_callback_fn, state.get(),
                              perTransferMs);
        if (submit_transfer(state->transfer) < 0) {
            state->error.store(true);
        }
    }
    if (!state->error.load()) {
        // Shared ownership, because the detached watchdog thread sleeps its full time and usually
        // outlives this call. It captures only this flag and its delay, never the state.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        ThreadPair handlers(
            [this, context, &state, stop] { handle_events_thread_func(*this, *state, context, stop.get()); });
        std::thread([stop, watchdogMs] {
            platform::sleepMs(watchdogMs);
            stop->store(true);
        }).detach();
        while (state->received.load() < totalLength && !state->error.load() && !state->done.load() &&
               !stop->load()) {
            libusb_abi::timeval wait = waitOf(eventWaitUs);
            handle_events_timeout_completed(context, &wait, nullptr);
        }
        // Set before the interrupt, so that a helper woken by it finds a reason to leave its loop.
        stop->store(true);
        interrupt_event_handler(context);
        handlers.join();
    }
    if (state->deviceMemory != nullptr) {
        // Copies from the start of the device memory, since the callback has moved the transfer's
        // own buffer pointer. This must come after the join and before the memory is freed.
        std::memcpy(buffer, state->deviceMemory, std::min(state->received.load(), totalLength));
        dev_mem_free(handle, state->deviceMemory, totalLength);
        state->deviceMemory = nullptr;
    }
    if (state->transfer != nullptr) {
        free_transfer(state->transfer);
        state->transfer = nullptr;
    }
    return state;
}

}  // namespace comm::usb
