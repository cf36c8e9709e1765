// The run-time binding of libusb-1.0: the candidate files, the loaded library and one cached
// pointer per entry point, each resolved on its first call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interface/dynamic_library/dynamic_library.h"
#include "interface/usb/libusb/libusb_abi.h"

namespace comm::usb {

// Forwards calls to a libusb-1.0 library that is loaded at run time. A call goes through its
// method to the slot of the same name; initDynLibFunction fills a slot that is still null, loading
// the library first if necessary, and later calls reuse the pointer. A missing library or symbol
// therefore surfaces as an exception from whichever call needs it first, while libusb's own
// failures stay return values. The asynchronous interrupt transfers add a state block on the heap
// that ties together the starting thread, the threads handling events and the static completion
// callback.
class LibUsbImp {
public:
    using libusb_context = libusb_abi::libusb_context;
    using libusb_device = libusb_abi::libusb_device;
    using libusb_device_handle = libusb_abi::libusb_device_handle;
    using libusb_device_descriptor = libusb_abi::libusb_device_descriptor;
    using libusb_config_descriptor = libusb_abi::libusb_config_descriptor;
    using libusb_version = libusb_abi::libusb_version;
    using libusb_transfer = libusb_abi::libusb_transfer;
    using libusb_error = libusb_abi::libusb_error;
    using timeval = libusb_abi::timeval;

    /// State of one asynchronous interrupt transfer, shared by the calling thread, the event
    /// threads and the completion callback.
    struct async_interrupt_transfer_data {
        // The completion callbacks are static and receive only the transfer, so the way back to
        // the entry points has to travel in this block.
        LibUsbImp* binding = nullptr;
        // A raw pointer like the two below: the block has no destructor of its own, so destroying
        // it releases neither the transfer nor the memory.
        libusb_transfer* transfer = nullptr;
        std::uint8_t* buffer = nullptr;
        std::uint32_t totalLength = 0;
        // Starts null, which is also what dev_mem_alloc returns where the system offers no such
        // memory. Memory from there goes back through dev_mem_free, not through delete or free.
        std::uint8_t* deviceMemory = nullptr;
        std::uint32_t packetLength = 0;
        // The type does not show the unit, so check it at each use: startAsyncInterruptTransfer
        // takes seconds, a libusb transfer takes whole milliseconds and the event thread function
        // takes microseconds.
        double timeout = 0.0;
        std::function<void()> callback;
        // This and the members below are atomic because several threads touch them without a
        // common lock. Atomics also make the block impossible to copy or move, which is why it is
        // handed out in a unique_ptr and keeps one address.
        std::atomic<std::uint32_t> received{0};
        std::atomic<bool> error{false};
        // The initial 0 equals both LIBUSB_TRANSFER_COMPLETED and LIBUSB_SUCCESS, so this value
        // alone cannot tell a transfer that went well from one that has not ended yet.
        std::atomic<int> status{0};
        std::atomic<bool> done{false};
    };

    /// What the failure of a load names when no candidate loads: every candidate, or (as the
    /// RV-family builds report it) the first one only.
    enum class NotFoundText { AllCandidates, FirstCandidate };

    /// Keeps the candidate paths; loads at once unless `deferred`.
    LibUsbImp(const std::vector<std::filesystem::path>& paths, bool deferred,
              NotFoundText notFoundText = NotFoundText::AllCandidates);
    ~LibUsbImp();
    // A copy would hold the same library handle and resolved pointers as its source, and state
    // blocks refer to their binding by address. Deleting the copy operations also suppresses the
    // implicit moves, so a binding stays where it was built.
    LibUsbImp(const LibUsbImp&) = delete;
    LibUsbImp& operator=(const LibUsbImp&) = delete;

    /// Loads the first candidate that loads; none: `dynamic_library::LibraryFileNotFoundException`
    /// naming the candidates as the constructor was told.
    void loadLib();

    /// The entry point `name` of a loaded library; missing: `UnableToLoadSymbolException`.
    template <typename Fn>
    static Fn loadDynamicLibSym(dynamic_library::Handle library, const char* name) {
        void* symbol = dynamic_library::loadFunctionSymbol(library, name);
        // Turning null into an exception here keeps a null pointer from ever being stored in a
        // slot or called.
        if (symbol == nullptr) {
            throw dynamic_library::UnableToLoadSymbolException(name);
        }
        // The cast checks nothing: Fn must match the library's real signature, calling convention
        // included, or the call passes its arguments wrongly.
        return reinterpret_cast<Fn>(symbol);
    }

    /// The cached entry point, resolved (and the library loaded) first when still null.
    template <typename Fn>
    Fn initDynLibFunction(Fn& slot, const char* name) {
        // Null is the only mark of an unresolved slot. If the load or the lookup below throws, the
        // assignment is not reached, the slot stays null and the next call tries again.
        if (slot == nullptr) {
            // One load serves every slot. With a deferred binding whose first call is init, both
            // init_ and library_ are null, so the library is loaded and then the symbol looked up;
            // a following exit finds library_ set and only looks up its own symbol.
            if (library_ == nullptr) {
                loadLib();
            }
            // Slot and name are paired by the caller alone. Many slots share a type, so a wrong
            // name compiles and would call a different function.
            slot = loadDynamicLibSym<Fn>(library_, name);
        }
        return slot;
    }

    // ---- libusb's entry points, with libusb's own arguments and results ----
    int init(libusb_context** context);
    // Can throw like any other entry point when its symbol cannot be resolved, so a destructor
    // that calls it has to catch, as the one of usb::LibUsb does.
    void exit(libusb_context* context);
    const libusb_version* get_version();
    // Takes the enum although the library's function takes an int; the enum's underlying type is
    // int, so the value passes unchanged.
    const char* strerror(libusb_error code);
    // A negative result is a libusb error, otherwise it is the number of devices. A list obtained
    // here must go back through free_device_list.
    std::ptrdiff_t get_device_list(libusb_context* context, libusb_device*** list);
    // A nonzero unrefDevices also drops the list's reference to each device, so a device needed
    // afterwards must be opened or referenced before this call.
    void free_device_list(libusb_device** list, int unrefDevices);
    int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor);
    // On success the descriptor belongs to the caller until free_config_descriptor; its nested
    // interface and endpoint pointers die with it.
    int get_config_descriptor(libusb_device* device, std::uint8_t index, libusb_config_descriptor** config);
    void free_config_descriptor(libusb_config_descriptor* config);
    std::uint8_t get_bus_number(libusb_device* device);
    int get_port_numbers(libusb_device* device, std::uint8_t* ports, int length);
    std::uint8_t get_device_address(libusb_device* device);
    int get_device_speed(libusb_device* device);
    int open(libusb_device* device, libusb_device_handle** handle);
    void close(libusb_device_handle* handle);
    libusb_device* get_device(libusb_device_handle* handle);
    int claim_interface(libusb_device_handle* handle, int interfaceNumber);
    int release_interface(libusb_device_handle* handle, int interfaceNumber);
    // Reports failure only as a null handle, with no error code to tell an absent device from one
    // that could not be opened.
    libusb_device_handle* open_device_with_vid_pid(libusb_context* context, std::uint16_t vendorId,
                                                   std::uint16_t productId);
    int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting);
    int reset_device(libusb_device_handle* handle);
    int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable);
    int control_transfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                         std::uint32_t timeoutMs);
    // Some bytes may have moved before a timeout, so transferred matters even when the result is
    // negative.
    int bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                      int* transferred, std::uint32_t timeoutMs);
    int interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                           int length, int* transferred, std::uint32_t timeoutMs);
    int get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* data,
                                    int length);
    // Pass 0 for interrupt transfers: the record declared in libusb_abi.h ends before the
    // isochronous packet descriptors.
    libusb_transfer* alloc_transfer(int isoPackets);
    // Only for a transfer that is not in flight; after a successful submit_transfer that means
    // after its completion callback has run.
    void free_transfer(libusb_transfer* transfer);
    int submit_transfer(libusb_transfer* transfer);
    // The result reads the opposite way from a typical try-lock: 0 means the lock was obtained, 1
    // that another thread holds it.
    int try_lock_events(libusb_context* context);
    void lock_events(libusb_context* context);
    void unlock_events(libusb_context* context);
    int event_handling_ok(libusb_context* context);
    int event_handler_active(libusb_context* context);
    void interrupt_event_handler(libusb_context* context);
    void lock_event_waiters(libusb_context* context);
    void unlock_event_waiters(libusb_context* context);
    // The caller must hold the event waiters lock, taken with lock_event_waiters, so that a
    // completion between its check and the wait is not missed.
    int wait_for_event(libusb_context* context, timeval* tv);
    int handle_events_timeout(libusb_context* context, timeval* tv);
    // Passing the flag that the callback sets lets libusb check it under its own lock, so a
    // transfer another thread has just completed does not leave this call waiting for the full
    // timeout.
    int handle_events_timeout_completed(libusb_context* context, timeval* tv, int* completed);
    int handle_events(libusb_context* context);
    int handle_events_completed(libusb_context* context, int* completed);
    // The caller must already hold the events lock, from try_lock_events or lock_events.
    int handle_events_locked(libusb_context* context, timeval* tv);
    int pollfds_handle_timeouts(libusb_context* context);
    // Not a plain success code: 0 means no timeout is pending, 1 that tv was filled in, and a
    // negative value is an error.
    int get_next_timeout(libusb_context* context, timeval* tv);
    std::uint8_t* dev_mem_alloc(libusb_device_handle* handle, std::size_t length);
    // The length must be the one given to dev_mem_alloc, since libusb does not look it up from the
    // buffer.
    int dev_mem_free(libusb_device_handle* handle, std::uint8_t* buffer, std::size_t length);

    // ---- asynchronous interrupt transfers (event handling on helper threads) ----

    /// Receives `numberOfPackets` packets of `packetLength` bytes into `out`, which must already
    /// hold that many bytes. 0 or a libusb error.
    int async_multi_interrupt_transfer(libusb_device_handle* handle, libusb_context* context,
                                       std::uint8_t endpoint, std::vector<std::uint8_t>& out,
                                       std::uint32_t packetLength, std::uint32_t numberOfPackets,
                                       std::uint32_t timeoutMs);

    /// Receives up to `totalLength` bytes in packets of `packetLength`, calling `callback` after
    /// each completed packet; returns the finished state block.
    std::unique_ptr<async_interrupt_transfer_data> startAsyncInterruptTransfer(
        libusb_context* context, libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* buffer,
        std::uint32_t totalLength, std::uint32_t packetLength, double timeoutSeconds,
        std::function<void()>& callback);

    // Both callbacks are static and carry PLATFORM_WINAPI to match libusb_transfer_cb_fn; a
    // non-static member would need a hidden object argument that libusb cannot supply. They run on
    // whichever thread is handling events at the time.
    static void PLATFORM_WINAPI async_interrupt_transfer_libusb_callback_fn(libusb_transfer* transfer);
    static void PLATFORM_WINAPI async_multi_interrupt_transfer_cb_fn(libusb_transfer* transfer);

private:
    using init_t = int(PLATFORM_WINAPI*)(libusb_context**);
    using exit_t = void(PLATFORM_WINAPI*)(libusb_context*);
    using get_version_t = const libusb_version*(PLATFORM_WINAPI*)();
    using strerror_t = const char*(PLATFORM_WINAPI*)(int);
    using get_device_list_t = std::ptrdiff_t(PLATFORM_WINAPI*)(libusb_context*, libusb_device***);
    using free_device_list_t = void(PLATFORM_WINAPI*)(libusb_device**, int);
    using get_device_descriptor_t = int(PLATFORM_WINAPI*)(libusb_device*, libusb_device_descriptor*);
    using get_config_descriptor_t = int(PLATFORM_WINAPI*)(libusb_device*, std::uint8_t,
                                                          libusb_config_descriptor**);
    using free_config_descriptor_t = void(PLATFORM_WINAPI*)(libusb_config_descriptor*);
    using get_bus_number_t = std::uint8_t(PLATFORM_WINAPI*)(libusb_device*);
    using get_port_numbers_t = int(PLATFORM_WINAPI*)(libusb_device*, std::uint8_t*, int);
    using get_device_address_t = std::uint8_t(PLATFORM_WINAPI*)(libusb_device*);
    using get_device_speed_t = int(PLATFORM_WINAPI*)(libusb_device*);
    using open_t = int(PLATFORM_WINAPI*)(libusb_device*, libusb_device_handle**);
    using close_t = void(PLATFORM_WINAPI*)(libusb_device_handle*);
    using get_device_t = libusb_device*(PLATFORM_WINAPI*)(libusb_device_handle*);
    using claim_interface_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, int);
    using release_interface_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, int);
    using open_device_with_vid_pid_t = libusb_device_handle*(PLATFORM_WINAPI*)(libusb_context*, std::uint16_t,
                                                                               std::uint16_t);
    using set_interface_alt_setting_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, int, int);
    using reset_device_t = int(PLATFORM_WINAPI*)(libusb_device_handle*);
    using set_auto_detach_kernel_driver_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, int);
    using control_transfer_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, std::uint8_t, std::uint8_t,
                                                     std::uint16_t, std::uint16_t, unsigned char*,
                                                     std::uint16_t, unsigned int);
    using data_transfer_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, unsigned char, unsigned char*, int,
                                                  int*, unsigned int);
    using get_string_descriptor_ascii_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, std::uint8_t,
                                                                unsigned char*, int);
    using alloc_transfer_t = libusb_transfer*(PLATFORM_WINAPI*)(int);
    using free_transfer_t = void(PLATFORM_WINAPI*)(libusb_transfer*);
    using submit_transfer_t = int(PLATFORM_WINAPI*)(libusb_transfer*);
    using context_int_t = int(PLATFORM_WINAPI*)(libusb_context*);
    using context_void_t = void(PLATFORM_WINAPI*)(libusb_context*);
    using context_timeval_t = int(PLATFORM_WINAPI*)(libusb_context*, timeval*);
    using handle_events_timeout_completed_t = int(PLATFORM_WINAPI*)(libusb_context*, timeval*, int*);
    using handle_events_completed_t = int(PLATFORM_WINAPI*)(libusb_context*, int*);
    using dev_mem_alloc_t = unsigned char*(PLATFORM_WINAPI*)(libusb_device_handle*, std::size_t);
    using dev_mem_free_t = int(PLATFORM_WINAPI*)(libusb_device_handle*, unsigned char*, std::size_t);

    // The null initializers of these slots are required, because initDynLibFunction resolves a
    // slot only when it is null.
    init_t init_ = nullptr;
    exit_t exit_ = nullptr;
    get_version_t get_version_ = nullptr;
    strerror_t strerror_ = nullptr;
    get_device_list_t get_device_list_ = nullptr;
    free_device_list_t free_device_list_ = nullptr;
    get_device_descriptor_t get_device_descriptor_ = nullptr;
    get_config_descriptor_t get_config_descriptor_ = nullptr;
    free_config_descriptor_t free_config_descriptor_ = nullptr;
    get_bus_number_t get_bus_number_ = nullptr;
    get_port_numbers_t get_port_numbers_ = nullptr;
    get_device_address_t get_device_address_ = nullptr;
    get_device_speed_t get_device_speed_ = nullptr;
    open_t open_ = nullptr;
    close_t close_ = nullptr;
    get_device_t get_device_ = nullptr;
    claim_interface_t claim_interface_ = nullptr;
    release_interface_t release_interface_ = nullptr;
    open_device_with_vid_pid_t open_device_with_vid_pid_ = nullptr;
    set_interface_alt_setting_t set_interface_alt_setting_ = nullptr;
    reset_device_t reset_device_ = nullptr;
    set_auto_detach_kernel_driver_t set_auto_detach_kernel_driver_ = nullptr;
    control_transfer_t control_transfer_ = nullptr;
    // Bulk and interrupt transfers have the same signature and so share one pointer type; only the
    // symbol name used to fill each slot separates them.
    data_transfer_t bulk_transfer_ = nullptr;
    data_transfer_t interrupt_transfer_ = nullptr;
    get_string_descriptor_ascii_t get_string_descriptor_ascii_ = nullptr;
    alloc_transfer_t alloc_transfer_ = nullptr;
    free_transfer_t free_transfer_ = nullptr;
    submit_transfer_t submit_transfer_ = nullptr;
    // The event slots below share a few types by signature: context_timeval_t, for instance,
    // serves four functions whose results mean different things.
    context_int_t try_lock_events_ = nullptr;
    context_void_t lock_events_ = nullptr;
    context_void_t unlock_events_ = nullptr;
    context_int_t event_handling_ok_ = nullptr;
    context_int_t event_handler_active_ = nullptr;
    context_void_t interrupt_event_handler_ = nullptr;
    context_void_t lock_event_waiters_ = nullptr;
    context_void_t unlock_event_waiters_ = nullptr;
    context_timeval_t wait_for_event_ = nullptr;
    context_timeval_t handle_events_timeout_ = nullptr;
    handle_events_timeout_completed_t handle_events_timeout_completed_ = nullptr;
    context_int_t handle_events_ = nullptr;
    handle_events_completed_t handle_events_completed_ = nullptr;
    context_timeval_t handle_events_locked_ = nullptr;
    context_int_t pollfds_handle_timeouts_ = nullptr;
    context_timeval_t get_next_timeout_ = nullptr;
    dev_mem_alloc_t dev_mem_alloc_ = nullptr;
    dev_mem_free_t dev_mem_free_ = nullptr;

    // Null until a load succeeds. The filled slots point into this library, so unloading or
    // replacing it would leave them dangling unless they were set back to null.
    dynamic_library::Handle library_ = nullptr;
    // Kept after construction because a deferred load happens at the first call; the order is the
    // order of trial.
    std::vector<std::filesystem::path> paths_;
    NotFoundText notFoundText_;
};

/// Raises a thread to the highest priority of its scheduling policy (no change where the
/// policy has no priorities).
void setRealTimeThread(std::thread& thread);

/// Handles libusb events until `done` is set or event handling fails, 100 µs apart.
void libusb_event_handler(LibUsbImp& binding, LibUsbImp::libusb_context* context, std::atomic<int>& done);

/// Handles libusb events while the transfer is unfinished and no flag is set.
void handle_events_thread_func(LibUsbImp& binding, LibUsbImp::async_interrupt_transfer_data& state,
                               LibUsbImp::libusb_context* context, const std::atomic<bool>* stop);

/// As `handle_events_thread_func`, each event call waiting at most `timeoutUs` microseconds.
void handle_events_timeout_completed_thread_func(LibUsbImp& binding,
                                                 LibUsbImp::async_interrupt_transfer_data& state,
                                                 LibUsbImp::libusb_context* context, double timeoutUs,
                                                 const std::atomic<bool>* stop);

}  // namespace comm::usb
