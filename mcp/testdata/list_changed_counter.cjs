'use strict';
// Counts notifications/resources/list_changed and waits until a number of
// them arrived (at most a minute).
module.exports = function listChangedCounter() {
  let count = 0;
  let wake = () => {};
  return {
    seen() {
      count += 1;
      wake();
    },
    get count() {
      return count;
    },
    until(wanted) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`only ${count} list_changed notifications`)), 60000);
        wake = () => {
          if (count >= wanted) {
            clearTimeout(timer);
            resolve();
          }
        };
        wake();
      });
    },
  };
};
