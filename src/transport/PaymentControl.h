#pragma once
// CPaymentControl: the in-process payment control, loaded from a plugin.
// (Placeholder declaration; the payment control subsystem defines the class.)

class CPaymentControl {
 public:
  virtual ~CPaymentControl() = default;
};
