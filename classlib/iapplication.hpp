// The application object: one per program, reached through current().
#pragma once

class IApplication {
public:
    // Thread priority classes as the program numbers them; levels run 0 to 31.
    enum PriorityClass { noChange = 0, idleTime = 1, regular = 2, timeCritical = 3 };
};
