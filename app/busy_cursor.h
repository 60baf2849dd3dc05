#pragma once

// Shows the busy pointer over the whole application for as long as it
// lives: loading and decoding run on the user-interface thread, and without
// it a big file freezes the window without a sign. The pointer comes back
// however the scope is left, by an error too.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();

    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
