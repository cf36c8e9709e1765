// The identity labels of one BiSS slave.
#pragma once

#include <string>

namespace biss {

// Holds three label texts of one slave as independent strings: each starts empty, setting one
// leaves the other two unchanged, and the getters return references that last only as long as the
// object.
class SlaveInfo {
public:
    void setLabel(const std::string& label) { label_ = label; }
    void setManufacturerLabel(const std::string& label) { manufacturerLabel_ = label; }
    void setCompleteLabel(const std::string& label) { completeLabel_ = label; }

    const std::string& getLabel() const { return label_; }
    const std::string& getManufacturerLabel() const { return manufacturerLabel_; }
    const std::string& getCompleteLabel() const { return completeLabel_; }

private:
    std::string label_;
    std::string manufacturerLabel_;
    std::string completeLabel_;
};

}  // namespace biss
