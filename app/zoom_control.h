#pragma once

#include "app/test_sequences.h"

// Continuous Home's view of the zoom service: the zoom state and ZoomHome.
class ServiceZoomControl : public ZoomControl {
public:
    int32_t State() const override;
    void SetState(int32_t state) override;
    void Home() override;
};
