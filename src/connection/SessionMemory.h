#pragma once

// Gives the memory of ended sessions back to the system. Each session thread allocates from a
// malloc arena of its own, and glibc keeps what such a thread frees (the frame buffer, FreeRDP's
// caches) for later use by the same arena; with a new thread for every connection, a program
// that opens and closes many connections would keep growing.
class SessionMemory {
public:
    // Before a session allocates anything: large buffers get mappings of their own, which go
    // back to the system as soon as they are freed. (glibc would otherwise raise this limit to
    // the size of the first large buffer freed, and keep every later frame buffer in an arena.)
    static void mapLargeBuffersApart();
    // Once a session has been freed: the free pages of every arena go back to the system.
    static void returnFreedPages();
};
